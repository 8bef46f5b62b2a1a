// The notice as the user must see it, shown from its Unicode text. The
// program hands the system code page 932 bytes instead; under a Japanese
// system locale both must look the same, pixel for pixel. tests/windows/run.sh
// compares the two on screen.

#include <windows.h>

int main()
{
    MessageBoxW(nullptr,
                L"ぷれいなう : OKを押すと終了します。\n"
                L"再生終わったらOK押して終了してください。",
                L"Wave", MB_OK);
    return 0;
}
