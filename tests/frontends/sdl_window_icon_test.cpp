// SPDX-License-Identifier: MIT
// The window's icon is the desktop's 64 x 64 one: the same pixels, colour 0
// transparent, and SetWindowIcon takes them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/sdl/window_icon.h"
#include "support/png.h"
#include "window_icon_pixels.h"

namespace {

TEST(WindowIcon, IsTheDesktopIconOfTheSameSize) {
    const Png desktop = ReadPng(std::string(M13_ICON_DIR) + "/64x64/m13paint.png", PngAs::Rgba);
    ASSERT_TRUE(desktop.ok) << desktop.error;
    ASSERT_EQ(WindowIconSide, 64);
    ASSERT_EQ(desktop.width, 64u);
    ASSERT_EQ(desktop.height, 64u);
    EXPECT_EQ(std::vector<uint8_t>(WindowIconPixels, WindowIconPixels + sizeof WindowIconPixels), desktop.pixels);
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
