// Statements per second of the dispatcher on a script of assignments,
// conditions with skipped blocks, comments and a goto back to the top (no
// drawing, no waits). Reference: the same number of bytes scanned by memchr,
// the cheapest possible pass over the script text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/Host.h"
#include "script/Script.h"
#include "platform/QuietHost.h"
#include "record/SaveData.h"

namespace {

using namespace talex;


// 40 blocks of: two assignments, a true condition with its block, a false
// condition with a skipped block, a comment; then a goto to the top.
std::string BenchScript(int* statements) {
    std::string s = "N@top\r\nA=0\r\n";
    int n = 2;
    for (int i = 0; i < 40; ++i) {
        std::string k = std::to_string(i);
        s += "A+=1\r\nF" + k + "=A*2+F" + k + "\r\n";
        s += "[A>0&F1<=255]\r\n{\r\n  B=B+A\r\n}\r\n";
        s += "[A=0]\r\n{\r\n  C=1\r\n  $text\r\n}\r\n";
        s += "; a comment line\r\n";
        n += 2 + 3 + 1 + 1;  // assignments; condition, B=, "}"; false condition; comment
    }
    s += "goto top\r\n";
    *statements = n + 1;
    return s;
}

void BM_ScriptStatements(benchmark::State& state) {
    QuietHost host;
    host.Install();
    char dir[] = "/tmp/talex-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir) != 0) {
        state.SkipWithError("cannot enter the temporary folder");
        return;
    }
    int perPass = 0;
    std::string text = BenchScript(&perPass);
    std::ofstream("bench.scr", std::ios::binary).write(text.data(), text.size());
    FreshRecord(g_saveData);
    CScript script;
    if (!script.LoadScript("bench.scr", &g_saveData, true)) {
        state.SkipWithError("load failed");
        return;
    }
    int64_t steps = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(script.Step());
        steps += 1000;
    }
    state.counters["statements/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    if (host.scriptErrors) state.SkipWithError("the script reported errors");
    if (chdir(old) != 0) state.SkipWithError("cannot return");
    std::remove((std::string(dir) + "/bench.scr").c_str());
    rmdir(dir);
}
BENCHMARK(BM_ScriptStatements);

// The reference: scanning the script's bytes for line feeds, per statement's
// share of the text.
void BM_ReferenceMemchr(benchmark::State& state) {
    int perPass = 0;
    std::string text = BenchScript(&perPass);
    size_t bytesPerStatement = text.size() / perPass;
    int64_t steps = 0;
    size_t at = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            if (at + bytesPerStatement > text.size()) at = 0;
            benchmark::DoNotOptimize(std::memchr(text.data() + at, 0, bytesPerStatement));
            at += bytesPerStatement;
        }
        steps += 1000;
    }
    state.counters["statements/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceMemchr);

}  // namespace

BENCHMARK_MAIN();
