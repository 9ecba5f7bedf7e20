// A non-blocking pipe for the tests of descriptor watches: the test writes into one end and the
// code under test waits on the other. Both ends close with the object.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace test_support {

class TestPipe {
  public:
    TestPipe() {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        reader_ = ends[0];
        writer_ = ends[1];
    }
    ~TestPipe() {
        Close(reader_);
        Close(writer_);
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    int Reader() const { return reader_; }
    // One byte to read for the waiting side.
    void Put() const {
        const uint8_t byte = 1;
        [[maybe_unused]] ssize_t n = ::write(writer_, &byte, 1);
    }
    // Reads whatever waits; the number of bytes read.
    int Drain() const {
        uint8_t buffer[64];
        int total = 0;
        for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;)
            total += static_cast<int>(n);
        return total;
    }
    // The reading side then finds the end of the pipe.
    void CloseWriter() { Close(writer_); }

  private:
    static void Close(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int reader_ = -1;
    int writer_ = -1;
};

}  // namespace test_support
