// The game's tables file, content.ini, as a fuzz input: what the reader
// keeps must stay within its bounds and read back the same once written out,
// and the tables built from it (picture tints, mosaic names, character
// voices, the galleries) must answer in range. Shared by fuzz_content and the tests of the
// inputs found.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "files/ContentFile.h"
#include "graphics/Scene.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "sound/CharaVoice.h"
#include "story/GalleryContent.h"
#include "story/Thumbnail.h"

namespace talex::fuzz {

// A row as a line the reader takes back unchanged: every field quoted, with
// its quotes doubled, so that commas, "=", blanks and a leading ';' or '['
// stay part of the field.
inline std::string QuotedRow(const ContentFile::Row& row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
        if (i) line += ',';
        line += '"';
        for (char c : row[i]) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line;
}

inline std::string DescribeRow(const ContentFile::Row& row) {
    std::string s = "(";
    for (size_t i = 0; i < row.size(); ++i) s += (i ? "|" : "") + row[i];
    return s + ")";
}

// What the reader kept: bounded as it promises, section names usable as
// written, and the same tables after writing them out and reading them back.
inline std::string CheckContentTables(const ContentFile& file) {
    if (file.Problems().size() > 20) return "more than 20 problems kept";
    for (const std::string& p : file.Problems())
        if (p.rfind("line ", 0) != 0) return "a problem without its line: " + p;

    const std::vector<std::string> names = file.SectionNames();
    std::string written;
    bool writable = true;
    for (const std::string& name : names) {
        if (name.empty() || name.find(']') != std::string::npos || name.front() == ' ' ||
            name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
            return "the section name \"" + name + "\" cannot be written back";
        const auto* rows = file.Section(name);
        if (!rows) return "the section [" + name + "] is named but not found";
        if (rows->size() > ContentFile::kMaxRows) return "[" + name + "] holds too many rows";
        written += "[" + name + "]\n";
        for (const ContentFile::Row& row : *rows) {
            if (row.empty()) return "[" + name + "] holds a row without fields";
            if (row.size() > ContentFile::kMaxFields) return "[" + name + "] holds too many fields";
            for (const std::string& field : row)
                if (field.find('\n') != std::string::npos) return "a field holds a line break";
            std::string line = QuotedRow(row);
            ContentFile::Row again = ContentFile::SplitRow(line);
            if (again != row)
                return "the row " + DescribeRow(row) + " read back as " + DescribeRow(again);
            writable = writable && line.size() <= ContentFile::kMaxLineBytes;
            written += line + "\n";
        }
    }
    if (!writable || written.size() > ContentFile::kMaxFileBytes) return {};

    ContentFile reread;
    reread.Parse(written);
    if (!reread.Problems().empty())
        return "the tables written back have a problem: " + reread.Problems().front();
    if (reread.SectionNames() != names) return "the sections written back read as others";
    for (const std::string& name : names)
        if (*reread.Section(name) != *file.Section(name))
            return "the rows of [" + name + "] changed when written back";
    return {};
}

// The tables the engine builds from the file in the game folder.
// The galleries' rows: within the counts, flags of the record, names that
// fit a record field without a folder part, positions on the screen.
inline std::string CheckGalleries() {
    ResetGalleries();
    const GalleryTables& t = Galleries();
    auto badName = [](const std::string& n) {
        return n.empty() || n.size() > 63 || n.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
    };
    for (const auto& page : t.cg)
        for (const auto& cell : page) {
            if (cell.size() > size_t(kCgVariants)) return "a thumbnail with too many pictures";
            for (const CgVariant& v : cell)
                if (v.flag < 0 || v.flag > 2047 || badName(v.picture)) return "a picture row out of range";
        }
    for (const auto* rows : {&t.scenes, &t.charas}) {
        if (rows->size() > size_t(kGalleryCells)) return "too many scene rows";
        for (const SceneRow& r : *rows)
            if (r.flag < 0 || r.flag > 2047 || badName(r.script)) return "a scene row out of range";
    }
    if (t.music.size() > size_t(kMusicTracks) || t.voices.size() > size_t(kVoiceSamples))
        return "too many music or voice rows";
    for (const auto* rows : {&t.music, &t.voices})
        for (const SoundRow& r : *rows)
            if (r.flag < 0 || r.flag > 2047 || r.x < 0 || r.x > 799 || r.y < 0 || r.y > 599 || badName(r.name))
                return "a music or voice row out of range";
    if (!t.titleBgm.empty() && badName(t.titleBgm)) return "a title music name out of range";
    ResetGalleries();
    return {};
}

inline std::string CheckContentUse(const ContentFile& file) {
    scene::ReloadPictureTints();
    ResetMosaicTable();
    ResetCharaVoiceTable();

    if (const auto* rows = file.Section("PictureTint")) {
        bool firstValid = true;
        for (const ContentFile::Row& row : *rows) {
            std::string name = Utf8ToCp932(row[0]);
            int preset = scene::PictureTintPreset(name);
            if (preset < -1 || preset > 2) return "a tint preset out of range";
            // The first row with a usable preset is the one its name finds.
            char* end = nullptr;
            long given = row.size() >= 2 ? std::strtol(row[1].c_str(), &end, 10) : -1;
            bool valid = !row[0].empty() && row.size() >= 2 && end != row[1].c_str() && !*end &&
                         given >= 0 && given <= 2;
            // Longer names are kept cut to 63 bytes, and looked up so.
            if (valid && firstValid && name.size() <= 63 && preset != given)
                return "the tint row " + DescribeRow(row) + " answers " + std::to_string(preset);
            firstValid = firstValid && !valid;
        }
    } else if (scene::PictureTintPreset("BG01B") != 1) {
        return "the built-in tint rows are gone without a [PictureTint] section";
    }

    if (const auto* rows = file.Section("Mosaic")) {
        for (const ContentFile::Row& row : *rows) {
            std::string name = Utf8ToCp932(row[0]);
            bool counts = !name.empty() && (name[0] == 'E' || name[0] == 'e');
            if (counts && !InMosaicTable(name))
                return "the mosaic row " + DescribeRow(row) + " is not found";
        }
    }
    InMosaicTable("ehas0301");

    const std::vector<CharaVoiceRow>& voices = CharaVoiceTable();
    // A section without usable rows leaves the table empty: every voice then
    // plays at full volume.
    if (voices.size() > size_t(kMaxCharaRows))
        return "the voice table has " + std::to_string(voices.size()) + " rows";
    for (const CharaVoiceRow& row : voices) {
        if (row.prefix.size() != 3) return "a voice prefix is not three bytes: " + row.prefix;
        int volume = CharaVoiceVolume(row.TestVoice());
        if (volume < -1 || volume > 255) return "a voice volume out of range";
    }
    CharaVoiceVolume("zzz0001");
    CharaVoiceVolume("");
    return CheckGalleries();
}

inline std::string CheckContent(const uint8_t* data, size_t size) {
    static const ScratchFolder folder("content");
    folder.Empty();
    std::string_view text(reinterpret_cast<const char*>(data), size);

    ContentFile parsed;
    parsed.Parse(text);
    std::string fault = CheckContentTables(parsed);
    if (!fault.empty()) return fault;

    // Read from the game folder, the file gives the same tables.
    if (!WriteBytes(folder / "content.ini", data, size)) return "cannot write the scratch file";
    ContentFile loaded;
    if (!loaded.Load(folder / "content.ini")) return "a small file is not read";
    if (loaded.SectionNames() != parsed.SectionNames() || loaded.Problems() != parsed.Problems())
        return "the file reads otherwise than its text";
    for (const std::string& name : parsed.SectionNames())
        if (*loaded.Section(name) != *parsed.Section(name))
            return "the file reads otherwise than its text in [" + name + "]";

    char here[4096];
    if (!getcwd(here, sizeof here)) return "cannot tell the current folder";
    if (chdir(folder.Path().c_str()) != 0) return "cannot enter the game folder";
    fault = CheckContentUse(parsed);
    scene::ReloadPictureTints();
    ResetMosaicTable();
    ResetCharaVoiceTable();
    if (chdir(here) != 0) return "cannot go back to the folder it was in";
    return fault;
}

}  // namespace talex::fuzz
