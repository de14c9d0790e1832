// bvect <bitmap> <condition file> <vector file>: converts a bitmap pattern
// into a vector scan file; silent on success, one error line on failure.
#include "platform/bvect/Bvect.h"

int main(int argc, char** argv)
{
    return bvect::Main(argc, argv);
}
