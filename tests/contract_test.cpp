// What every platform owes the game through platform.h, checked on the
// template platform (platform/template), the starting point of the next
// system: if the core changes what a system must supply, this stops
// building or passing before any real system falls behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core.h"
#include "platform.h"
#include "stderr_capture.h"
#include "template_platform.h"

namespace {

namespace fs = std::filesystem;

class Contract : public ::testing::Test {
protected:
    void SetUp() override {
        // an empty folder: the game's Data/ is not there
        char tmpl[] = "/tmp/pinchwell-contract-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        cwd_ = fs::current_path();
        fs::current_path(dir_);
        ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
    }
    void TearDown() override {
        PlatformEnd();
        fs::current_path(cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
    fs::path cwd_;
};

TEST_F(Contract, TheWholeGameRunsToTheWindowsClosingAndSaysOnlyWhatIsMissing) {
    pw::templ::SetTemplateFrames(120);
    StderrCapture err;
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 1), 0);
    // the black window, then one picture per pass of the loop, until the
    // window closes at the 120th
    EXPECT_EQ(pw::templ::TemplateFramesShown(), 120);
    std::string text = err.Text();
    EXPECT_NE(text.find("pinchwell: no folder"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line for the missing folder: " << text;
}

TEST_F(Contract, OpenDrawServiceAndEnd) {
    pw::templ::SetTemplateFrames(5);
    ASSERT_EQ(PlatformInit(), 0);
    EXPECT_EQ(PlatformInit(), 0) << "opening twice is harmless";
    SelectBackBuffer();
    EXPECT_EQ(DrawFilledBox(10, 20, 30, 40, MakeColor(1, 2, 3), 1), 0);
    EXPECT_EQ(pw::core::ScreenPixel(10, 20), 0x010203u);
    EXPECT_EQ(pw::core::ScreenPixel(30, 40), 0u) << "the box's far edges are outside it";
    EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 640, 480, -1, 1, 0), -1) << "a missing picture";
    EXPECT_EQ(ClearBackBuffer(), 0);
    EXPECT_EQ(pw::core::ScreenPixel(10, 20), 0u);
    // a tap shorter than a frame reaches both reads of the frame, once
    ASSERT_EQ(ProcessWindowMessages(), 0);
    pw::core::KeyboardKey(KEY_F5, 0, true);
    pw::core::KeyboardKey(KEY_F5, 0, false);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_F5), 1);
    FlipScreen();
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_F5), 1) << "the loop-top read of the next frame";
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_F5), 0);
    for (int i = 0; i < 5; ++i) FlipScreen();
    EXPECT_EQ(ProcessWindowMessages(), -1) << "the window has closed";
    EXPECT_EQ(PlatformEnd(), 0);
    EXPECT_EQ(PlatformEnd(), 0) << "ending twice is harmless";
    EXPECT_EQ(ProcessWindowMessages(), -1);
}

TEST_F(Contract, SoundsAreOnlyLookedForWithoutADevice) {
    ASSERT_EQ(PlatformInit(), 0);
    StderrCapture err;
    EXPECT_EQ(PlayMusicFile("./Data/color drop.mp3", PLAY_LOOP), -1);
    EXPECT_EQ(PlayEffectFile("./Data/cat1a.mp3", PLAY_ONCE), -1);
    fs::create_directory("Data");
    {
        std::FILE* f = std::fopen("Data/cat1a.mp3", "wb");
        std::fclose(f);
    }
    EXPECT_EQ(PlayEffectFile("./Data/cat1a.mp3", PLAY_ONCE), 0) << "there: answered as played";
}

}  // namespace
