#include "Picture.h"

#include <cstdio>

namespace talex {

int PictureCommand(int, char**) {
    std::fprintf(stderr, "picture: not available in this build\n");
    return 2;
}

}  // namespace talex
