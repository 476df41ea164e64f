// Byte streams over the run time's file variables, so that the converters'
// cores read and write the files that the front end has opened. The variables
// stay owned by the caller.
#pragma once

#include "fontutil/byte_io.h"
#include "platform/dos/runtime.h"

namespace sv::font {

// Reads an open input variable from its look-ahead element on.
class FileVarSource : public ByteSource {
 public:
  explicit FileVarSource(dos::FileVar& var) : var_(var), look_ahead_(var.element_read) {}
  size_t read(uint8_t* data, size_t n) override;
  void rewind() override;
  size_t remaining() const override;

 private:
  dos::FileVar& var_;
  bool look_ahead_;  // the variable's element is still to be delivered
};

// Writes to an open output variable (a file, or standard output).
class FileVarSink : public ByteSink {
 public:
  explicit FileVarSink(dos::FileVar& var) : var_(var) {}
  using ByteSink::write;
  void write(const uint8_t* data, size_t n) override;
  size_t bytes_written() const { return written_; }

 private:
  dos::FileVar& var_;
  size_t written_ = 0;
};

}  // namespace sv::font
