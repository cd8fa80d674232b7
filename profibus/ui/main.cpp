// Tolvik's entry point: the window, or `--headless` for a window-less run.
#include "common/headless/run_headless.h"
#include "profibus/io/tolvik_headless.h"

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        tolvik::TolvikHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }
    return 64;
}
