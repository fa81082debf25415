#include "cli/sarif_validator.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <sstream>

namespace kestrix::testing {

namespace fs = std::filesystem;

std::optional<std::string> sarif_errors(const fs::path& log) {
#ifdef _WIN32
    (void)log;
    return std::nullopt;  // a Linux program; the Windows test script validates the Windows build's logs
#else
    const fs::path validator =
        fs::path(KESTRIX_SOURCE_DIR) / "build-tools/sarif-multitool/node_modules/@microsoft/sarif-multitool-linux" /
        "Sarif.Multitool";
    if (!fs::exists(validator)) return std::nullopt;
    const TempDir scratch;
    const fs::path said = scratch.path() / "validator.txt";
    // Our own temporary paths, which hold no quote.
    const std::string command = "'" + validator.string() + "' validate --rule-kind 'Gh;Sarif' '" + log.string() + "' > '" + said.string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = read_file(said).value_or("");
    // It exits 0 also when it finds errors; its lines say "error" where it found one.
    std::string errors;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(": error ") != std::string::npos) errors += line + "\n";
    if (status != 0 || text.find("Analysis completed successfully") == std::string::npos)
        errors += "the validator did not finish: " + text;
    return errors;
#endif
}

}  // namespace kestrix::testing
