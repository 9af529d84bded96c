/*
 * Runs the launcher on Linux and returns launch's result as the exit status.
 */
#include "Launcher.h"
#include "PosixPlatform.h"

int main(int argc, char** argv)
{
    tavesk::PosixPlatform platform(argc, argv);
    return tavesk::launch(platform);
}
