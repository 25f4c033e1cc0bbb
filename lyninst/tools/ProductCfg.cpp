// qel-productcfg: records, reads and removes a product's entry in the global
// product configuration file for the products' own installation routines.
#include "product/Product.h"
#include "product/ProductRoot.h"

#include "Exception.h"
#include "gettext/Locale.h"
#include "gettext/Tr.h"

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// The help text, also printed after every usage error. It documents exit statuses 0, 1 and 2,
// which run returns.
const char* const usage_text = QEL_N_INFO(
    "Usage: qel-productcfg [--file PATH] COMMAND PRODUCT [ARGUMENTS]\n"
    "\n"
    "Records, reads and removes the entry of a product (a code name such as\n"
    "zop) in the global product configuration file (default /etc/qel.info).\n"
    "Entries of other products are always kept.\n"
    "\n"
    "Commands:\n"
    "  set PRODUCT --root DIR [--group NAME] [--description FILE]\n"
    "      Creates or updates the entry: installation root, group account and,\n"
    "      from the package information file FILE (qel.info of the package),\n"
    "      the build facts. Settings that are not given keep their recorded\n"
    "      values.\n"
    "  get PRODUCT KEY\n"
    "      Prints the value of KEY (root, group, arch, os, build_type,\n"
    "      build_label, lib_type, version_nr, build_nr). Status 1 when the\n"
    "      product has no entry.\n"
    "  remove PRODUCT\n"
    "      Removes the entry, and the file with its last entry. Nothing\n"
    "      happens when there is none.\n"
    "  check-root DIR\n"
    "      Prints why DIR cannot be a product's root: it is / or lies in the\n"
    "      system's own directories, or a directory on its way belongs to a\n"
    "      user other than root or may be written by other users. Status 1\n"
    "      when it cannot.\n"
    "\n"
    "Exit status: 0 success, 1 no entry (get) or a refused root (check-root),\n"
    "2 error.\n");

// Prints the problem and then the full usage to standard error, and returns 2 so that callers can
// return it directly.
int usageError(const char* program, const std::string& detail) {
    std::cerr << program << ": " << detail << "\n\n" << QEL_TR_INFO(usage_text);
    return 2;
}

// Options of "set": each takes one value.
bool takeOptions(const std::vector<std::string>& args, size_t from,
                 std::map<std::string, std::string>& options, std::string& bad) {
    // Walks name/value pairs starting at from. An unknown name, or a name with no value after it,
    // stops the walk with that name in bad. A repeated option keeps its last value, so "--root /a
    // --root /b" records /b.
    for (size_t i = from; i < args.size(); i += 2) {
        const std::string& name = args[i];
        if ((name != "--root" && name != "--group" && name != "--description") ||
            i + 1 >= args.size()) {
            bad = name;
            return false;
        }
        options[name] = args[i + 1];
    }
    return true;
}

// Maps each key to a pointer into the product's strings, used only while product lives within this
// call. An unknown key prints nothing and returns false so the caller can report it.
bool printSetting(const qel::Product& product, const std::string& key) {
    const qel::BuildInfo& build = product.build();
    const std::map<std::string, const std::string*> values = {
        {"root", &product.root()},         {"group", &product.group()},
        {"arch", &build.arch},             {"os", &build.os},
        {"build_type", &build.build_type}, {"build_label", &build.build_label},
        {"lib_type", &build.lib_type},     {"version_nr", &build.version_nr},
        {"build_nr", &build.build_nr},
    };
    const auto value = values.find(key);
    if (value == values.end()) {
        return false;
    }
    std::cout << *value->second << "\n";
    return true;
}

int run(const char* program, std::vector<std::string> args) {
    // --file is taken only as the very first argument. It replaces the global configuration path
    // for everything that follows and is removed, so the command sits at args[0].
    if (args.size() >= 2 && args[0] == "--file") {
        qel::Product::m_global_cfg = qel::fs::Path(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << QEL_TR_INFO(usage_text);
        return 0;
    }
    // Every command, check-root included, needs one more word, so fewer than two arguments is an
    // error.
    if (args.size() < 2) {
        return usageError(program, QEL_TR_INFO("A command and a product are required."));
    }
    const std::string& command = args[0];
    // check-root needs no product entry, so it is handled before a Product is built; an empty
    // refusal means the directory is acceptable. With a wrong argument count it falls to the
    // unknown-command error below.
    if (command == "check-root" && args.size() == 2) {
        const std::string refusal = qel::productRootRefusal(args[1]);
        if (refusal.empty())
            return 0;
        std::cout << refusal << "\n";
        return 1;
    }
    if (command != "get" && command != "set" && command != "remove") {
        return usageError(program, QEL_TR_INFO("Unknown command: ") + command);
    }
    // Built from the code name in args[1]. An empty root afterwards is taken as "no entry
    // recorded".
    qel::Product product(args[1]);
    if (command == "get" && args.size() == 3) {
        // No recorded entry gives status 1 with nothing printed, as the usage text states.
        if (product.root().empty()) {
            return 1;
        }
        return printSetting(product, args[2])
            ? 0 : usageError(program, QEL_TR_INFO("Unknown setting: ") + args[2]);
    }
    if (command == "remove" && args.size() == 2) {
        // Called whether or not an entry exists; the usage text says nothing happens when there is
        // none.
        product.purgeConfig();
        return 0;
    }
    std::map<std::string, std::string> options;
    std::string bad;
    if (command == "set") {
        // Options start after the product name, at index 2.
        if (!takeOptions(args, 2, options, bad)) {
            return usageError(program, QEL_TR_INFO("Invalid argument: ") + bad);
        }
        // operator[] inserts an empty value for a missing option, so an absent --root reads as
        // empty and is refused.
        if (options["--root"].empty()) {
            return usageError(program, QEL_TR_INFO("The set command needs --root DIR."));
        }
        if (!options["--description"].empty()) {
            const qel::Product described = qel::Product::readDescription(options["--description"]);
            // The description must be for the same kind of product; otherwise its build facts
            // would be recorded under another product's entry.
            if (described.kind() != product.kind()) {
                return usageError(program,
                                  std::string(QEL_TR_INFO("The package information is for another product: ")) +
                                      described.codeName());
            }
            product.setBuild(described.build());
        }
        // The root is set on every call, and the group only when given, so an earlier group stays.
        product.setRoot(options["--root"]);
        if (!options["--group"].empty()) {
            product.setGroup(options["--group"]);
        }
        // Reached only after every check above has passed.
        product.saveConfig();
        return 0;
    }
    // Reached by a known command with the wrong count, for example "get zop" without a key or
    // "remove zop x".
    return usageError(program, QEL_TR_INFO("Wrong number of arguments for the command: ") +
                                   command);
}

} // namespace

int main(int argc, char** argv) {
    // Only the part after the last slash names the program in messages.
    const char* slash = std::strrchr(argv[0], '/');
    const char* program = slash ? slash + 1 : argv[0];
    // A qel::Exception from locale setup or from the command becomes an error message and status
    // 2; other exception types are not caught here.
    try {
        qel::Locale::setup(qel::Locale::ENVIRONMENT);
        qel::Locale::bindDomain("lyninfo");
        return run(program, std::vector<std::string>(argv + 1, argv + argc));
    } catch (const qel::Exception& e) {
        std::cerr << program << ": " << QEL_TR_INFO("Error occured") << ":\n"
                  << qel::describe(e) << std::endl;
    }
    return 2;
}
