// Output files that appear whole or not at all, as the run time offers them:
// an AtomicFile writes under a hidden temporary name (".NAME.part-XXXXXX")
// in the directory of its real name and renames it into place on commit(),
// so a run stopped at any moment leaves the previous file or none under the
// real name, never half a file. See platform/host/atomic_file.h.
//
//   class AtomicFile {
//    public:
//     ~AtomicFile();                       // discards what was not committed
//     bool open(const std::string& path);  // false (errno kept): no temporary
//     std::FILE* stream() const;
//     const std::string& path() const;     // the real name
//     bool commit();   // flush, close, rename into place; false on any failure
//     void discard();  // close and remove the temporary
//   };
#pragma once

#include "platform/host/atomic_file.h"

namespace sv::dos {

using host::AtomicFile;
using host::discard_temporaries_now;
using host::temporary_prefix;

}  // namespace sv::dos
