#pragma once

#include <string>

namespace sonivo::test
{
/** Redirects the process's standard error stream (file descriptor 2) into a temporary file
    while alive; text() returns what was written so far. Only one capture at a time. */
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture (const StderrCapture&) = delete;
    StderrCapture& operator= (const StderrCapture&) = delete;

    std::string text() const;

private:
    int savedFd = -1;
    std::string path;
};
} // namespace sonivo::test
