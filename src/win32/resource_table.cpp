// The resource table on Windows: the executable's own resources, found with FindResourceExA and
// LoadResource. Clips are used where they lie in the image. Pictures and the icon are compiled
// with the resource script's own types, which keep a bitmap without its file header and an icon
// as a group directory with its images apart; they are given back as the .bmp and .ico files
// they were made from, as the table holds them on every system.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "resources/bytes.h"
#include "resources/resource_table.h"
#include "win32/windows_api.h"

namespace res::detail {
namespace {

using Bytes = std::span<const std::byte>;

Bytes Load(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  HRSRC found = FindResourceExA(module, type, name, language);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  return Bytes(static_cast<const std::byte*>(data), SizeofResource(module, found));
}

void Put(std::vector<std::byte>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

// The 14-byte file header in front of the DIB: the pixels follow its header and colour table.
std::vector<std::byte> BitmapFile(Bytes dib) {
  const auto headerSize = LittleEndianAt<4>(dib, 0);
  const auto bits = LittleEndianAt<2>(dib, 14);
  const auto used = LittleEndianAt<4>(dib, 32);
  if (!headerSize || !bits || !used) return {};
  const std::uint32_t colours = *used != 0 ? *used : (*bits <= 8 ? 1u << *bits : 0u);
  std::vector<std::byte> file;
  file.reserve(14 + dib.size());
  Put(file, 'B' | ('M' << 8), 2);
  Put(file, static_cast<std::uint32_t>(14 + dib.size()), 4);
  Put(file, 0, 4);
  Put(file, 14 + *headerSize + 4 * colours, 4);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

// An .ico file from a group directory (6-byte header, 14-byte entries ending in the image's
// resource id) and its images (16-byte entries ending in the image's offset in the file).
std::vector<std::byte> IconFile(HMODULE module, Bytes group, WORD language) {
  const auto count = LittleEndianAt<2>(group, 4);
  if (!count || group.size() < 6 + 14 * std::size_t{*count}) return {};
  std::vector<Bytes> images;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint16_t id = *LittleEndianAt<2>(group, 6 + 14 * i + 12);
    images.push_back(Load(module, RT_ICON, MAKEINTRESOURCEA(id), language));
  }
  std::vector<std::byte> file(group.begin(), group.begin() + 6);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const Bytes entry = group.subspan(6 + 14 * i, 12);
    file.insert(file.end(), entry.begin(), entry.begin() + 8);
    Put(file, static_cast<std::uint32_t>(images[i].size()), 4);
    Put(file, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());
  return file;
}

struct Store {
  std::deque<std::string> texts;  // types and names, where the table's views point
  std::deque<std::vector<std::byte>> files;
  std::vector<Resource> table;
};

// Types the table holds: the named ones, pictures and icons. Version and image parts are not.
BOOL CALLBACK OnType(HMODULE, LPSTR type, LONG_PTR param) {
  auto& types = *reinterpret_cast<std::vector<std::pair<std::string, LPCSTR>>*>(param);
  if (!IS_INTRESOURCE(type)) {
    types.emplace_back(type, nullptr);
  } else if (type == RT_BITMAP) {
    types.emplace_back("BITMAP", RT_BITMAP);
  } else if (type == RT_GROUP_ICON) {
    types.emplace_back("ICON", RT_GROUP_ICON);
  }
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::string>*>(param)->emplace_back(name);
  return TRUE;
}

BOOL CALLBACK OnLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
  reinterpret_cast<std::vector<WORD>*>(param)->push_back(language);
  return TRUE;
}

Store Build() {
  Store store;
  HMODULE module = GetModuleHandleA(nullptr);
  std::vector<std::pair<std::string, LPCSTR>> types;
  EnumResourceTypesA(module, OnType, reinterpret_cast<LONG_PTR>(&types));
  for (const auto& [typeName, typeId] : types) {
    const LPCSTR type = typeId ? typeId : typeName.c_str();
    std::vector<std::string> names;
    EnumResourceNamesA(module, type, OnName, reinterpret_cast<LONG_PTR>(&names));
    for (const std::string& name : names) {
      std::vector<WORD> languages;
      EnumResourceLanguagesA(module, type, name.c_str(), OnLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
      for (WORD language : languages) {
        Bytes bytes = Load(module, type, name.c_str(), language);
        if (typeId == RT_BITMAP) {
          bytes = store.files.emplace_back(BitmapFile(bytes));
        } else if (typeId == RT_GROUP_ICON) {
          bytes = store.files.emplace_back(IconFile(module, bytes, language));
        }
        if (bytes.empty()) continue;
        const std::string& t = store.texts.emplace_back(typeName);
        const std::string& n = store.texts.emplace_back(name);
        store.table.push_back(Resource{t, n, language, bytes});
      }
    }
  }
  std::sort(store.table.begin(), store.table.end(), [](const Resource& a, const Resource& b) {
    return a.type != b.type ? a.type < b.type : a.name < b.name;
  });
  return store;
}

}  // namespace

std::span<const Resource> Table() {
  static const Store store = Build();
  return store.table;
}

}  // namespace res::detail
