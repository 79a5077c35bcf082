// Writes the lowering golden cases as one C file, each case the body of its
// own function, so that a test can compile it as C and as C++ against the
// translated-code header. A goto gets its label at the top of the function.
// With --text it writes the plain texts in the format of lower_goldens.txt
// instead, for reviewing a changed lowering.
#include "armv4t/emit/function.hpp"
#include "armv4t/emit/lower.hpp"
#include "lower_cases.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const bool text = argc == 3 && std::string(argv[1]) == "--text";
    if (argc != 2 && !text) {
        std::fprintf(stderr, "usage: %s [--text] <output>\n", argv[0]);
        return 2;
    }
    const char* path = argv[argc - 1];
    std::string plain;
    std::string file = "#include \"runtime/runtime_abi.h\"\n\n";
    armv4t::append_format(file, "void %s(void);\n\n", armv4t::test::kKnownName);
    int n = 0;
    for (const armv4t::test::LowerCase& c : armv4t::test::lower_golden_cases()) {
        const std::string body = armv4t::lower_instruction(c.insn, c.ctx, nullptr);
        plain += "== " + c.name + "\n" + body;
        armv4t::append_format(
            file, "/* %s */\nvoid lower_golden_%d(void);\nvoid lower_golden_%d(void) {\n",
            c.name.c_str(), n, n);
        const std::size_t at = body.find("goto L_");
        if (at != std::string::npos)
            file += body.substr(at + 5, 10) + ": ;\n";
        file += body;
        file += "}\n\n";
        ++n;
    }
    if (text)
        file = plain;
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: write failed\n", path);
        return 1;
    }
    return 0;
}
