// talex-pack create and extract on fuzzed files and archives (see
// FuzzChecks.h for the shape of a check).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "Archive.h"
#include "FuzzChecks.h"
#include "files/Scramble.h"

namespace talex::fuzz {

// Runs a talex-pack command as the tool's main would, with its arguments.
inline int RunPack(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return command(int(args.size()), argv.data());
}

// Every name below `dir` (folders as "name/"), relative to it.
inline void ListTree(const std::string& dir, const std::string& prefix,
                     std::vector<std::string>& out) {
    for (const std::string& name : ScratchFolder::List(dir)) {
        std::string full = dir + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out.push_back(prefix + name + "/");
            ListTree(full, prefix + name + "/", out);
        } else {
            out.push_back(prefix + name);
        }
    }
}

// Any bytes as an archive: extract it (the first byte chooses the index
// form and --decode). Whatever the archive holds, extract writes only
// regular files directly inside its output folder; the output folder lies
// three folders deep, so that a name that climbs out lands where it is seen.
inline std::string CheckPackExtract(const uint8_t* data, size_t size) {
    static const ScratchFolder root("extract");
    root.Empty();
    if (size < 1) return {};
    uint8_t flags = data[0];
    const std::string archive = root / "a/arc.dat";
    const std::string out = root / "a/b/out";
    mkdir((root / "a").c_str(), 0755);
    if (!WriteBytes(archive, data + 1, size - 1)) return "cannot write the scratch archive";
    std::vector<std::string> args{archive, out};
    if (flags & 1) args.push_back("--decode");
    if (flags & 2) args.push_back((flags & 4) ? "--plain-index" : "--scrambled-index");
    int rc = RunPack(pack::ExtractCommand, args);
    if (rc != pack::kExitOk && rc != pack::kExitFailure)
        return "extract answered " + std::to_string(rc);

    std::vector<std::string> tree;
    ListTree(root.Path(), "", tree);
    for (const std::string& name : tree) {
        if (name == "a/" || name == "a/arc.dat" || name == "a/b/" || name == "a/b/out/") continue;
        bool inside = name.compare(0, 8, "a/b/out/") == 0 &&
                      name.find('/', 8) == std::string::npos;
        if (!inside) return "extract wrote " + name + ", outside its output folder";
        struct stat st;
        if (lstat((root / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return "extract made " + name + ", which is not a regular file";
    }
    return {};
}

// Any bytes as the files of an archive: four files (a script, a BMP, a PSD
// and another) cut from the input where bytes 1-3 say; byte 0 chooses the
// switches and the name of the script. The archive create builds must
// extract cleanly to exactly those files; extracted as stored and created
// again it must come out byte for byte the same; decoded, every file comes
// back as it was given (scripts with their first byte as the marker).
inline std::string CheckPackCreate(const uint8_t* data, size_t size) {
    static const ScratchFolder root("create");
    root.Empty();
    if (size < 4) return {};
    uint8_t flags = data[0];
    size_t rest = size - 4;
    const uint8_t* body = data + 4;
    size_t cut[5] = {0, rest * data[1] / 255, rest * data[2] / 255, rest * data[3] / 255, rest};
    std::sort(cut + 1, cut + 4);
    const char* scriptNames[] = {"open.scr", "\xe8\xa1\xa8.scr", "OPEN.SCR", "a.b.scr"};
    std::string names[4] = {scriptNames[(flags >> 4) & 3], "bg.bmp", "ch.psd", "data.txt"};
    std::string files[4];
    mkdir((root / "in").c_str(), 0755);
    for (int i = 0; i < 4; ++i) {
        files[i].assign(reinterpret_cast<const char*>(body + cut[i]), cut[i + 1] - cut[i]);
        if (!WriteBytes(root / ("in/" + names[i]), files[i].data(), files[i].size()))
            return "cannot write the scratch files";
    }

    std::vector<std::string> switches;
    if (flags & 1) switches.push_back("--no-script-scramble");
    if (flags & 2) switches.push_back("--no-pack");
    if (flags & 4) switches.push_back("--no-head-scramble");
    if (flags & 8) switches.push_back("--raw");
    if (flags & 64) switches.push_back("--plain-index");
    auto create = [&](const std::string& archive, const std::string& folder) {
        std::vector<std::string> args{archive, folder};
        args.insert(args.end(), switches.begin(), switches.end());
        return RunPack(pack::CreateCommand, args);
    };
    auto extract = [&](const std::string& archive, const std::string& folder, bool decode) {
        std::vector<std::string> args{archive, folder};
        if (decode) args.push_back("--decode");
        args.push_back((flags & 64) ? "--plain-index" : "--scrambled-index");
        return RunPack(pack::ExtractCommand, args);
    };

    if (create(root / "one.dat", root / "in") != pack::kExitOk) return "create failed";
    if (extract(root / "one.dat", root / "stored", false) != pack::kExitOk)
        return "extract of a created archive failed";
    std::vector<std::string> stored = ScratchFolder::List(root / "stored");
    std::vector<std::string> given = ScratchFolder::List(root / "in");
    if (stored != given) return "extract gave other names than create was given";

    if (create(root / "two.dat", root / "stored") != pack::kExitOk)
        return "create of an extracted archive failed";
    std::string one, two;
    if (!ReadBytes(root / "one.dat", one) || !ReadBytes(root / "two.dat", two))
        return "cannot read the archives";
    if (one != two) return "an archive extracted as stored and created again differs";

    // A file given as a picture that is none cannot be decoded, and makes the
    // extract fail; the others must still come out.
    extract(root / "one.dat", root / "decoded", true);
    bool raw = flags & 8;
    for (int i = 0; i < 4; ++i) {
        const std::string& want = files[i];
        std::string back;
        bool found = ReadBytes(root / ("decoded/" + names[i]), back);
        bool same = back == want;
        // A script that starts with the marker "X" reads as scrambled to
        // every reader, the tool's --decode among them: not comparable.
        if (i == 0 && !want.empty() && want[0] == 'X') continue;
        if (i == 0 && !want.empty() && !(flags & 1) && !raw)
            same = back.size() == want.size() && back[0] == 'N' &&
                   back.compare(1, std::string::npos, want, 1, std::string::npos) == 0;
        // A picture given with its signature comes back as it was given.
        bool picture = (i == 1 && want.compare(0, 2, "BM") == 0) ||
                       (i == 2 && want.compare(0, 4, "8BPS") == 0);
        bool scrambledHead = !raw && !(flags & 4);
        if (i == 1 || i == 2) {
            if (!picture || !scrambledHead) continue;
        }
        if (!found) return "extract --decode did not write " + names[i];
        if (!same) return "the decoded " + names[i] + " differs from the file given";
    }
    return {};
}

}  // namespace talex::fuzz
