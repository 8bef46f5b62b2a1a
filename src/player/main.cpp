#include "player/program_flow.h"

// The command line and the environment change nothing.
int main()
{
    return runProgram();
}
