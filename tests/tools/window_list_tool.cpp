// veldrin_window_list: writes the visible top-level windows of the session, one a line: the
// window's class, a tab and its title, in UTF-8. scripts/recover-under-wine.sh tells by the class
// which dialog the program shows (Windows' own is "#32770", Qt's windows have classes of Qt's),
// which X cannot tell: Wine names every X window after its process.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t *text, int length)
{
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

BOOL CALLBACK writeWindow(HWND window, LPARAM)
{
    if (!IsWindowVisible(window))
        return TRUE;
    wchar_t className[256];
    wchar_t title[512];
    const int classLength = GetClassNameW(window, className, 256);
    const int titleLength = GetWindowTextW(window, title, 512);
    std::printf("%s\t%s\n", utf8(className, classLength).c_str(), utf8(title, titleLength).c_str());
    return TRUE;
}

} // namespace

int main()
{
    return EnumWindows(writeWindow, 0) ? 0 : 1;
}
