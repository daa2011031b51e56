/* SPDX-FileCopyrightText: 2026 The Orvendel developers
 * SPDX-License-Identifier: GPL-3.0-or-later
 *
 * check-wine32.sh's 32-bit Windows program: opens a window titled
 * 三十二位剪贴板测试, puts 毕业设计：网页片段 (32 位) on the clipboard as
 * CF_UNICODETEXT, says "ready" on standard output, then waits for another
 * program to put text on the clipboard. Given 收到了, it says
 * "received: 收到了" (UTF-8) and exits with 23; given other text, it says
 * what and exits with 3; after two minutes with nothing, it exits with 4.
 */
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <string.h>

static const wchar_t title[] = L"三十二位剪贴板测试";
static const wchar_t offered[] = L"毕业设计：网页片段 (32 位)";
static const wchar_t expected[] = L"收到了";

static void say(const wchar_t *prefix, const wchar_t *text)
{
    char utf8[1024];
    wchar_t line[512];
    DWORD written;
    int length;

    lstrcpynW(line, prefix, 256);
    if (text)
        lstrcpynW(line + lstrlenW(line), text, 250);
    lstrcatW(line, L"\n");
    length = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, NULL, NULL);
    if (length > 1)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8, (DWORD)length - 1, &written, NULL);
}

static BOOL offer(HWND window)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof offered);
    if (!memory)
        return FALSE;
    memcpy(GlobalLock(memory), offered, sizeof offered);
    GlobalUnlock(memory);
    if (!OpenClipboard(window)) {
        GlobalFree(memory);
        return FALSE;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        CloseClipboard();
        return FALSE;
    }
    CloseClipboard();
    return TRUE;
}

/* The clipboard's text, when another program has put some there. */
static void take(HWND window)
{
    HANDLE data;
    const wchar_t *text;

    if (GetClipboardOwner() == window || !OpenClipboard(window))
        return;
    data = GetClipboardData(CF_UNICODETEXT);
    text = data ? GlobalLock(data) : NULL;
    if (text && lstrcmpW(text, offered) != 0) {
        int ok = lstrcmpW(text, expected) == 0;
        say(L"received: ", text);
        GlobalUnlock(data);
        CloseClipboard();
        PostQuitMessage(ok ? 23 : 3);
        return;
    }
    if (text)
        GlobalUnlock(data);
    CloseClipboard();
}

static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CLIPBOARDUPDATE:
        take(window);
        return 0;
    case WM_TIMER:
        /* Also looked at now and then, should an update not be told. */
        if (w == 1)
            take(window);
        else
            PostQuitMessage(4);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(5);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

int wmain(void)
{
    WNDCLASSW class = {0};
    HWND window;
    MSG message;

    class.lpfnWndProc = procedure;
    class.hInstance = GetModuleHandleW(NULL);
    class.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    class.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    class.lpszClassName = L"clipboard32";
    if (!RegisterClassW(&class))
        return 10;
    window = CreateWindowExW(0, class.lpszClassName, title, WS_OVERLAPPEDWINDOW,
                             CW_USEDEFAULT, CW_USEDEFAULT, 400, 200, NULL, NULL,
                             class.hInstance, NULL);
    if (!window)
        return 11;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (!offer(window)) {
        say(L"could not put text on the clipboard", NULL);
        return 12;
    }
    AddClipboardFormatListener(window);
    SetTimer(window, 1, 500, NULL);
    SetTimer(window, 2, 120000, NULL);
    say(L"ready", NULL);
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return (int)message.wParam;
}
