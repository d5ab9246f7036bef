// The resources of orvalia-desktop.exe read back through the system's loader and version API:
// the icon group, the version record and the manifest, and the subsystem of the executable.
// ORVALIA_CLIENT_EXE names the executable.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tray_image.hpp"

namespace {

// Reads the variable on every call and gives an empty path when it is unset, which SetUp reports
// as a failed assertion.
std::wstring client_path() {
  const wchar_t* path = _wgetenv(L"ORVALIA_CLIENT_EXE");
  return path ? path : L"";
}

#pragma pack(push, 2)
// Packing to 2 matches the icon group resource layout, so this 6-byte header can be copied
// straight from the resource bytes; type 1 means icons.
struct IconGroupHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
// With 2-byte packing each entry is 14 bytes. A width or height of 0 stands for 256, since a BYTE
// stops at 255. The id is the RT_ICON resource that holds the image.
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

class ClientResources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(client_path().empty()) << "ORVALIA_CLIENT_EXE is not set";
    // Loading as a data file and image resource maps the executable for resource lookup only,
    // without running any of its code.
    m_module = LoadLibraryExW(client_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(m_module, nullptr) << "cannot load the executable's resources: " << GetLastError();
  }
  void TearDown() override {
    if (m_module) FreeLibrary(m_module);
  }

  // Returns the resource's raw bytes, or an empty string when it is not found or cannot be locked,
  // so a missing resource and an empty one look the same to callers.
  std::string resource(LPCWSTR name, LPCWSTR type) const {
    HRSRC found = FindResourceW(m_module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(m_module, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(m_module, found)) : std::string();
  }

  HMODULE m_module = nullptr;
};

TEST_F(ClientResources, IconGroupHoldsTheSixImagesInOrderAndTheTrayImage) {
  const std::string group = resource(MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  IconGroupHeader header{};
  std::memcpy(&header, group.data(), sizeof(header));
  ASSERT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 6);
  // The group must hold exactly six entries and nothing after them: 6 + 6 * 14 = 90 bytes.
  ASSERT_EQ(group.size(), sizeof(header) + 6 * sizeof(IconGroupEntry));

  // Sizes are listed in the group's own order, so the 32-pixel image has to come first, ahead of
  // 16.
  const unsigned expected_sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    IconGroupEntry entry{};
    std::memcpy(&entry, group.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
    SCOPED_TRACE("image " + std::to_string(i));
    // A stored 0 is read as 256 before comparing, so the last entry passes whether it records 0 or
    // a real byte value.
    EXPECT_EQ(entry.width == 0 ? 256u : entry.width, expected_sizes[i]);
    EXPECT_EQ(entry.height == 0 ? 256u : entry.height, expected_sizes[i]);
    EXPECT_EQ(entry.bit_count, 32);
    const std::string image = resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3) /* RT_ICON */);
    // The size the group entry claims must equal the size of the RT_ICON resource it points to.
    EXPECT_EQ(image.size(), entry.bytes);

    if (i != 0) continue;
    // The 32-pixel image is the tray image: a bottom-up BGRA bitmap of it, then the mask.
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER) + 32 * 32 * 4);
    BITMAPINFOHEADER bitmap{};
    std::memcpy(&bitmap, image.data(), sizeof(bitmap));
    ASSERT_EQ(bitmap.biBitCount, 32);
    // Pixels start after biSize rather than after sizeof(BITMAPINFOHEADER), so a longer header
    // recorded in the image is skipped correctly.
    const auto* pixels = reinterpret_cast<const unsigned char*>(image.data()) + bitmap.biSize;
    int differing = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // The bitmap is stored bottom-up, so image row y sits at stored row 31 - y; the top row, y
        // = 0, starts at byte (31 * 32) * 4 = 3,968.
        const unsigned char* bgra = pixels + ((31 - y) * 32 + x) * 4;
        const unsigned char* rgba = orvalia::tray_image_rgba.data() + (y * 32 + x) * 4;
        // Blue and red swap places between the stored BGRA and the expected RGBA, while green and
        // alpha line up; every mismatching pixel is counted.
        if (bgra[2] != rgba[0] || bgra[1] != rgba[1] || bgra[0] != rgba[2] || bgra[3] != rgba[3]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(ClientResources, VersionRecordNamesTheProductAndVersion) {
  DWORD ignored = 0;
  // A size of 0 means the file has no version resource or could not be read.
  const DWORD size = GetFileVersionInfoSizeW(client_path().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(client_path().c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The MS word holds major << 16 | minor and the LS word holds build << 16 | revision, so 1 and 0
  // together give 0.1.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // The translation table holds WORD pairs of language and code page; 4 bytes means exactly one
  // pair.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0000);  // language neutral
  EXPECT_EQ(translation[1], 1200);    // Unicode

  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } strings[] = {
      {L"FileVersion", L"0.1.0"},
      {L"ProductVersion", L"0.1.0"},
      {L"ProductName", L"Orvalia Zezuzir"},
      {L"FileDescription", L"Orvalia Zezuzir"},
  };
  for (const auto& [name, value] : strings) {
    // The block name is the language and code page from the translation above, written in hex:
    // 0000 and 04b0, which is 1200.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    wchar_t* found = nullptr;
    // A failed lookup prints the length of the key it tried.
    ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&found), &length)) << key.size();
    EXPECT_EQ(std::wstring(found), value);
  }
}

TEST_F(ClientResources, ManifestDependsOnCommonControlsSixAndAsksForPerMonitorDpi) {
  const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_FALSE(manifest.empty());
  // Each search restarts one character after the last match, so overlapping occurrences are
  // counted too.
  const auto count = [&manifest](const std::string& text) {
    std::size_t n = 0;
    for (auto at = manifest.find(text); at != std::string::npos; at = manifest.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<dependency>"), 1u);
  EXPECT_EQ(count("name=\"Microsoft.Windows.Common-Controls\""), 1u);
  EXPECT_EQ(count("version=\"6.0.0.0\""), 1u);
  EXPECT_EQ(count("type=\"win32\""), 1u);
  EXPECT_EQ(count("processorArchitecture=\"*\""), 1u);
  EXPECT_EQ(count("language=\"*\""), 1u);
  EXPECT_EQ(count("PerMonitorV2"), 1u);
  // With no trustInfo element the manifest makes no execution-level request.
  EXPECT_EQ(count("<trustInfo"), 0u);  // nothing else: no elevation request
}

// Reads the file's raw bytes rather than going through the loader, then follows e_lfanew from the
// DOS header to the NT headers. It reads them with the 64-bit layout, which the machine check
// expects to be x64.
TEST(ClientExecutable, IsAWindowsGuiProgram) {
  std::ifstream file(std::filesystem::path(client_path()), std::ios::binary);
  ASSERT_TRUE(file);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  IMAGE_DOS_HEADER dos{};
  ASSERT_GE(bytes.size(), sizeof(dos));
  std::memcpy(&dos, bytes.data(), sizeof(dos));
  IMAGE_NT_HEADERS64 nt{};
  // Both headers must lie inside the file before they are copied, so a truncated file fails here
  // instead of reading past the end.
  ASSERT_GE(bytes.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof(nt));
  std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof(nt));
  EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
