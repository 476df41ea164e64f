// Byte streams for the font converters: the converters read their input from
// a ByteSource and write their output and their terminal messages to a
// ByteSink, so that the same code runs on files and on memory (tests, fuzzing,
// benchmarks). This component owns the interfaces and the in-memory forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv::font {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes; fewer only at the end of the data.
  virtual size_t read(uint8_t* data, size_t n) = 0;
  // Goes back to the first byte.
  virtual void rewind() = 0;
  // How many bytes are left to read, when the source knows; else 0.
  virtual size_t remaining() const { return 0; }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const uint8_t* data, size_t n) = 0;
  void write(std::string_view text) {
    write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  void put(uint8_t byte) { write(&byte, 1); }
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  MemorySource(const uint8_t* data, size_t n) : data_(reinterpret_cast<const char*>(data), n) {}
  size_t read(uint8_t* data, size_t n) override;
  void rewind() override { at_ = 0; }
  size_t remaining() const override { return data_.size() - at_; }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

class MemorySink : public ByteSink {
 public:
  using ByteSink::write;
  void write(const uint8_t* data, size_t n) override {
    text.append(reinterpret_cast<const char*>(data), n);
  }
  std::string text;
};

// Reads a source to its end.
std::string read_all(ByteSource& source);

// printf-like formatting of the converters' messages into a std::string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sv::font
