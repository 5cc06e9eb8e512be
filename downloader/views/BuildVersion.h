#pragma once

/** The downloader's release number, set by the build (downloader/CMakeLists.txt). */
namespace KestrovaVersion
{
constexpr int major = KESTROVA_VERSION_MAJOR;
constexpr int minor = KESTROVA_VERSION_MINOR;
constexpr int patch = KESTROVA_VERSION_PATCH;
} // namespace KestrovaVersion
