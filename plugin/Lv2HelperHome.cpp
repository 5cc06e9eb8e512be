// Linked into the build's LV2 manifest helper, which loads the freshly built plug-in and
// creates a processor to describe it. A processor opens the settings file, the library
// database and the player's documents folder below the user's home: for the helper, home is
// a temporary folder made before main runs and removed when the helper ends, so that a build
// writes nothing in the builder's home. The helper also runs without a display, so that the
// processor opens no window (such as the library's progress window) on the builder's screen.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace
{
class TemporaryHome
{
public:
    TemporaryHome ()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path () / "sonivo-lv2-helper-XXXXXX").string ();
        if (mkdtemp (pattern.data ()) == nullptr)
            return;
        folder = pattern;
        setenv ("HOME", folder.c_str (), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_DOCUMENTS_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
            unsetenv (name);
    }

    ~TemporaryHome ()
    {
        if (folder.empty ())
            return;
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

private:
    std::string folder;
};

const TemporaryHome temporaryHome;
} // namespace
