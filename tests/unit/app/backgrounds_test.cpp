/*
 * Checks how app::PictureType maps a file name to an image content type, and how app::Backgrounds
 * lists the pictures in one folder and resolves a requested name to a file there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/backgrounds.h"
#include "fixtures/sandbox.h"
#include "platform/atomic_file.h"

TEST(PictureType, ByLowerCasedExtensionOfTheLastElement) {
  EXPECT_EQ(app::PictureType("Photo.JPG"), "image/jpeg");
  EXPECT_EQ(app::PictureType("a.b.webp"), "image/webp");
  EXPECT_EQ(app::PictureType("x.avif"), "image/avif");
  EXPECT_EQ(app::PictureType("config.json"), "");
  // Both '/' and '\' end an element, so an extension on a directory element does not count.
  EXPECT_EQ(app::PictureType("dir.png/file"), "");
  EXPECT_EQ(app::PictureType("dir.png\\file"), "");
  // A name without a dot has no extension, even if the whole name is an extension word.
  EXPECT_EQ(app::PictureType("png"), "");
}

TEST(Backgrounds, OnlyPicturesDirectlyInsideTheFolder) {
  testing_support::Sandbox box;
  box.write("bg/b.png", "png");
  box.write("bg/a.JPG", "jpg");
  box.write("bg/背景 图.webp", "webp");
  box.write("bg/notes.txt", "text");
  box.write("secret.png", "outside");
  std::filesystem::create_directory(box.file("bg/dir.gif"));
  const app::Backgrounds bg(box.file("bg"));

  // Only regular picture files directly in the folder are listed, sorted by byte order. The text
  // file, the directory named like a GIF and the picture outside the folder are all left out.
  EXPECT_EQ(bg.List(), (std::vector<std::string>{"a.JPG", "b.png", "背景 图.webp"}));
  auto found = bg.Find("sub/../b.png");  // only the last element counts
  ASSERT_TRUE(found);
  EXPECT_EQ(found->contentType, "image/png");
  found = bg.Find("背景 图.webp");
  ASSERT_TRUE(found);
  auto content = platform::readFile(found->path);
  ASSERT_TRUE(content) << content.error().message;
  EXPECT_EQ(*content, "webp");
  // Because only the last element is looked at, "../secret.png" becomes "secret.png", which is not
  // in the folder. Directories, non-pictures and absent files are refused the same way.
  for (const char* refused : {"../secret.png", "dir.gif", "notes.txt", "missing.png", ".."})
    EXPECT_FALSE(bg.Find(refused)) << refused;
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(app::Backgrounds(box.file("nowhere")).List().empty());
}
