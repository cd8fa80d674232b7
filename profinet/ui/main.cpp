// Holvast: the window, or with --headless the window-less run.
#include <QApplication>

#include "common/headless/run_headless.h"
#include "profinet/io/holvast_headless.h"

int main(int argc, char** argv)
{
    if (bb::headlessRequested(argc, argv)) {
        holvast::HolvastHeadless tool;
        return bb::RunHeadless(argc, argv, tool);
    }
    QApplication app(argc, argv);
    return 1;
}
