// Exit status 0 when the program named by the first argument holds the icon group "TAVESKICON".
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return 3;
    }
    const bool found = FindResourceA(module, "TAVESKICON", RT_GROUP_ICON) != nullptr;
    FreeLibrary(module);
    return found ? 0 : 1;
}
