// Replays files through a fuzz target's entry point, without libFuzzer: each
// argument is a file or a folder of files. Used by the tests to run the seed
// corpus under the sanitizers of the normal build.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho);

namespace {

void repetir(const std::filesystem::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t total = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> arquivos;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i])) arquivos.push_back(e.path());
        } else {
            arquivos.emplace_back(argv[i]);
        }
        std::ranges::sort(arquivos);
        for (const auto& arquivo : arquivos) repetir(arquivo);
        total += arquivos.size();
    }
    std::printf("%zu inputs replayed\n", total);
    // An empty corpus would pass without testing anything.
    return total == 0 ? 1 : 0;
}
