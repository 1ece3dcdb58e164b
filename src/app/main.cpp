/*
 * Hands the arguments to RunApplication and returns its exit code.
 */
#include "app/application.h"

int main(int argc, char* argv[])
{
    return altavan::RunApplication(argc, argv);
}
