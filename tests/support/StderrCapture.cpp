/*
 * Points descriptor 2 at a temporary file and later back at a saved duplicate, so writes that
 * bypass stdio are caught too.
 */
#include "tests/support/StderrCapture.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sonivo::test
{
StderrCapture::StderrCapture()
{
    path = (std::filesystem::temp_directory_path() / "sonivo-stderr-XXXXXX").string();
    // mkstemp replaces the X's in place, so path then names the created file.
    const int fd = mkstemp (path.data());
    std::fflush (stderr);
    savedFd = dup (STDERR_FILENO);
    dup2 (fd, STDERR_FILENO);
    close (fd);
}

StderrCapture::~StderrCapture()
{
    // Flushed before the switch back, or buffered text would reach the restored stream.
    std::fflush (stderr);
    dup2 (savedFd, STDERR_FILENO);
    close (savedFd);
    std::remove (path.c_str());
}

std::string StderrCapture::text() const
{
    std::fflush (stderr);
    std::ifstream in (path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}
} // namespace sonivo::test
