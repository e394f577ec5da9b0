// What a test sees of stderr: everything written to it while a capture
// lives, read back as text.
#ifndef PINCHWELL_TESTS_STDERR_CAPTURE_H
#define PINCHWELL_TESTS_STDERR_CAPTURE_H

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>

// Points descriptor 2 at a temporary file from construction until Text() or destruction, whichever
// comes first, then puts the saved descriptor back, so writes that bypass stdio are caught too.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = Dup(2);
        ok_ = file_ != nullptr && saved_ >= 0 && Dup2(FileNo(file_), 2) == 0;
    }
    ~StderrCapture() {
        Stop();
        if (file_ != nullptr) std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    bool Ok() const { return ok_; }  // stderr went to the file
    std::string Text() {
        Stop();
        std::string text;
        if (file_ == nullptr) return text;
        // Descriptor 2 shared this file's offset, so the captured writes left it at their end.
        std::rewind(file_);
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
        return text;
    }

private:
#ifdef _WIN32
    static int Dup(int fd) { return _dup(fd); }
    static int Dup2(int from, int to) { return _dup2(from, to); }
    static int Close(int fd) { return _close(fd); }
    static int FileNo(std::FILE* f) { return _fileno(f); }
#else
    static int Dup(int fd) { return dup(fd); }
    // dup2 returns the new descriptor, 2 here, where _dup2 returns 0; success becomes 0 for the
    // constructor's check.
    static int Dup2(int from, int to) { return dup2(from, to) < 0 ? -1 : 0; }
    static int Close(int fd) { return close(fd); }
    static int FileNo(std::FILE* f) { return fileno(f); }
#endif
    void Stop() {
        // Already restored or never saved: this lets the destructor follow Text().
        if (saved_ < 0) return;
        // Must come before the restore, or text still buffered would miss the file.
        std::fflush(stderr);
        Dup2(saved_, 2);
        Close(saved_);
        saved_ = -1;
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    bool ok_ = false;
};

#endif
