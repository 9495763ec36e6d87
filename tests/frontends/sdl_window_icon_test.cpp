// The window's icon is the desktop's 64 x 64 one: the same pixels, colour 0
// transparent, and SetWindowIcon takes them.
#include <gtest/gtest.h>
#include <png.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/sdl/window_icon.h"
#include "window_icon_pixels.h"

namespace {

TEST(WindowIcon, IsTheDesktopIconOfTheSameSize) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(M13_ICON_DIR) + "/64x64/m13paint.png";
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> desktop(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, desktop.data(), 0, nullptr), 0);
    ASSERT_EQ(WindowIconSide, 64);
    ASSERT_EQ(image.width, 64u);
    EXPECT_EQ(std::vector<uint8_t>(WindowIconPixels, WindowIconPixels + sizeof WindowIconPixels), desktop);
    // The corners are transparent, the middle is not.
    EXPECT_EQ(WindowIconPixels[3], 0);
    EXPECT_EQ(WindowIconPixels[(32 * 64 + 32) * 4 + 3], 255);
}

TEST(WindowIcon, SetsItOnAWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // no display needed
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("icon", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_ClearError();
    SetWindowIcon(window);
    EXPECT_STREQ(SDL_GetError(), "");
    SetWindowIcon(nullptr);  // no window yet: nothing happens
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
