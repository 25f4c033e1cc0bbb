/*
 * Exercises how Product reads, writes and removes its entry in the global configuration file,
 * through the GlobalCfgTest fixture: writeCfg writes the file, readCfg reads it back and path()
 * names it. Each product kind has one top-level group in the file, as the tests show: ZOP_SERVER
 * reads zop, TOLVANE_SERVER reads dax and BRINDLE_VIRTUAL reads wyv. A Product loads its group
 * when constructed, and saveConfig or purgeConfig change the file again later. The tests cover
 * missing or odd entries, syntax errors and named pipes, and the order and mode kept by saving.
 * They also check that a symbolic link to the file survives both saving and purging.
 */
#include "product/Product.h"

#include "Exception.h"
#include "GlobalCfgFixture.h"

#include <gtest/gtest.h>
#include <libconfig.h++>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qel::Product;

// Two groups in file order: dax has root, group and version_nr, and wyv has only root. Neither is
// zop, so a ZOP_SERVER product finds no entry here.
const char* const two_products =
    "dax = { root = \"/opt/qel/dax\"; group = \"vpn\"; version_nr = \"5.1\"; };\n"
    "wyv = { root = \"/opt/qel/wyv\"; };\n";

// The names of the settings of group, in file order.
std::vector<std::string> names(const libconfig::Setting& group) {
    std::vector<std::string> result;
    // Reading children by position keeps file order, which the tests compare to see where saving
    // appends settings or leaves them.
    for (int i = 0; i < group.getLength(); ++i) {
        result.push_back(group[i].getName());
    }
    return result;
}

using Names = std::vector<std::string>;

// Both constructors, by kind or by section name, read the group at once. Any setting the group
// lacks comes back as an empty string.
TEST_F(GlobalCfgTest, LoadsTheEntryOfTheProduct) {
    writeCfg("zop = { root = \"/opt/qel/zop\"; version_nr = \"2.00\"; };\n");
    const Product zop(qel::ZOP_SERVER);
    EXPECT_EQ(zop.root(), "/opt/qel/zop");
    EXPECT_EQ(zop.build().version_nr, "2.00");
    EXPECT_EQ(zop.build().arch, "");
    EXPECT_EQ(zop.group(), "");

    writeCfg("zop = { root = \"/r\"; arch = \"x86\"; os = \"linux\"; build_type = \"opt\";\n"
             "  build_label = \"l\"; lib_type = \"static\"; build_nr = \"rev1\"; group = \"qel\"; };\n");
    const Product full("zop");
    // BuildInfo fields run arch, os, build_type, build_label, lib_type, version_nr, build_nr.
    // version_nr is the empty sixth field because this entry has none.
    EXPECT_EQ(full.build(), (qel::BuildInfo{"x86", "linux", "opt", "l", "static", "", "rev1"}));
    EXPECT_EQ(full.group(), "qel");
}

// With no file at all the constructor leaves root empty instead of throwing. loadConfig returns
// false when the file exists but has no zop group.
TEST_F(GlobalCfgTest, MissingFileOrEntryLeavesTheProductEmpty) {
    EXPECT_EQ(Product(qel::ZOP_SERVER).root(), "");
    writeCfg(two_products);
    Product zop(qel::ZOP_SERVER);
    EXPECT_FALSE(zop.loadConfig());
    EXPECT_EQ(zop.root(), "");
    // TOLVANE_SERVER reads the dax group, whose group setting is vpn.
    EXPECT_EQ(Product(qel::TOLVANE_SERVER).group(), "vpn");
}

// When the zop group lacks root, or its root is not a string, one warning goes to stderr and
// nothing is loaded. Group and version_nr stay empty even though the group has them.
TEST_F(GlobalCfgTest, EntryWithoutStringRootIsStrange) {
    for (const char* text : {"zop = { version_nr = \"2.00\"; group = \"qel\"; };\n",
                             "zop = { root = 17; group = \"qel\"; };\n"}) {
        writeCfg(text);
        testing::internal::CaptureStderr();
        const Product zop(qel::ZOP_SERVER);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Strange product section in global configuration file. Missing root setting.\n");
        EXPECT_EQ(zop.root(), "");
        EXPECT_EQ(zop.group(), "") << text;
        EXPECT_EQ(zop.build().version_nr, "") << text;
    }
}

TEST_F(GlobalCfgTest, SyntaxErrorsNameTheFileAndLineInEveryOperation) {
    writeCfg("dax = { root = \"/opt/qel/dax\"; };\n\nzop = { root = \"/x\" \n");
    // Building an INVALID_PRODUCT does not read the file, so this line does not throw even though
    // the file is broken.
    Product zop(qel::INVALID_PRODUCT);
    // Every entry point that reads the file must throw a ConfigError raised in openConfig with the
    // same message: both constructors, installedProducts, saveConfig and purgeConfig.
    const std::vector<std::function<void()>> operations = {
        [] { Product p(qel::ZOP_SERVER); },
        [] { Product p("dax"); },
        [] { Product::installedProducts(); },
        [&zop] { zop = Product(qel::INVALID_PRODUCT); zop.setRoot("/r"); zop.saveConfig(); },
        [] { Product(qel::INVALID_PRODUCT).purgeConfig(); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            FAIL() << "no error";
        } catch (const qel::ConfigError& e) {
            EXPECT_STREQ(e.function(), "openConfig");
            const std::string text = e.what();
            EXPECT_NE(text.find("\n\nConfig Error error occured. The global product configuration "
                                "file '" + path() + "' contains errors:\n" + path() + ":4 - "),
                      std::string::npos) << text;
        }
    }
    EXPECT_EQ(readCfg(), "dax = { root = \"/opt/qel/dax\"; };\n\nzop = { root = \"/x\" \n")
        << "nothing is written over a file with errors";
}

// libconfig opens the file and its includes itself and would wait for ever
// on a named pipe: such a file is refused before libconfig reads anything.
TEST_F(GlobalCfgTest, NamedPipesAreRefusedInsteadOfRead) {
    const std::string fifo = m_dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    m_dir.write("part.cfg", "zop = { root = \"/opt/from-part\"; };\n");
    // chain.cfg includes the pipe after leading blanks, so a pipe reached through a nested include
    // must be found as well.
    m_dir.write("chain.cfg", "  @include \"" + fifo + "\"\n");
    struct Case {
        std::string text;
        std::string culprit;
    };
    // The cases are the main file including the pipe directly, the main file including chain.cfg
    // which includes the pipe, and an empty text. The empty text means the main file itself is
    // replaced by a pipe.
    const Case cases[] = {
        {"@include \"" + fifo + "\"\n", fifo},
        {"dax = { root = \"/d\"; };\n\t@include  \"" + m_dir.path() + "/chain.cfg\"\n",
         fifo},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        if (text.empty()) {
            // The file itself.
            ASSERT_EQ(unlink(path().c_str()), 0);
            ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
        } else {
            writeCfg(text);
        }
        // An empty culprit means the main file is the one named in the message.
        const std::string culprit = c.culprit.empty() ? path() : c.culprit;
        try {
            Product zop(qel::ZOP_SERVER);
            FAIL() << "no error for " << culprit;
        } catch (const qel::ConfigError& e) {
            const std::string what = e.what();
            // The message names the main file first and then the path that is not a regular file.
            EXPECT_NE(what.find("The global product configuration file '" + path() +
                                "' cannot be read:\n'" + culprit + "' is not a regular file.\n"),
                      std::string::npos)
                << what;
        }
    }
    // Regular included files are read as before; a missing one is
    // libconfig's to report.
    ASSERT_EQ(unlink(path().c_str()), 0);
    // The pipe left by the last case was unlinked above, so writeCfg makes a regular file again.
    // Including a regular file still supplies the zop group.
    writeCfg("@include \"" + m_dir.path() + "/part.cfg\"\n");
    EXPECT_EQ(Product(qel::ZOP_SERVER).root(), "/opt/from-part");
    writeCfg("@include \"" + m_dir.path() + "/missing.cfg\"\n");
    // A missing included file still ends in a ConfigError.
    EXPECT_THROW(Product p(qel::ZOP_SERVER), qel::ConfigError);
}

// zop is new to the file, so saveConfig appends its group after dax and wyv. Its settings are
// written in a fixed order: root, the seven build fields, then group. dax and wyv keep their
// settings, values and order.
TEST_F(GlobalCfgTest, SavingAppendsAnEntryAndKeepsTheOthers) {
    writeCfg(two_products);
    Product zop(qel::ZOP_SERVER);
    zop.setRoot("/opt/qel/zop");
    zop.setGroup("qel");
    zop.setBuild({"x86", "linux", "opt-debug", "release+zop-200", "static", "2.00", "rev17595"});
    zop.saveConfig();

    libconfig::Config cfg;
    cfg.readFile(path().c_str());
    EXPECT_EQ(names(cfg.getRoot()), (Names{"dax", "wyv", "zop"}));
    EXPECT_EQ(names(cfg.lookup("zop")), (Names{"root", "arch", "os", "build_type", "build_label",
                                               "lib_type", "build_nr", "version_nr", "group"}));
    EXPECT_EQ(names(cfg.lookup("dax")), (Names{"root", "group", "version_nr"}));
    EXPECT_EQ(std::string(cfg.lookup("dax.group").c_str()), "vpn");
    EXPECT_EQ(std::string(cfg.lookup("wyv.root").c_str()), "/opt/qel/wyv");
    EXPECT_EQ(readCfg().find("  "), std::string::npos) << "tab width 0: indented with tabs";

    // A fresh product reading the saved file gets back every value that was set.
    const Product loaded(qel::ZOP_SERVER);
    EXPECT_EQ(loaded.root(), "/opt/qel/zop");
    EXPECT_EQ(loaded.group(), "qel");
    EXPECT_EQ(loaded.build(), zop.build());
}

// Settings already present keep their place, including note, which Product never reads. The
// missing build settings are appended after them in the fixed order, and the existing group stays
// where it was.
TEST_F(GlobalCfgTest, SavingUpdatesSettingsInPlace) {
    writeCfg("zop = { group = \"staff\"; note = \"kept\"; root = \"/old\"; };\n");
    Product zop(qel::ZOP_SERVER);
    ASSERT_EQ(zop.group(), "staff");
    zop.setRoot("/new");
    zop.setGroup("");
    zop.saveConfig();
    libconfig::Config cfg;
    cfg.readFile(path().c_str());
    EXPECT_EQ(names(cfg.lookup("zop")), (Names{"group", "note", "root", "arch", "os", "build_type",
                                               "build_label", "lib_type", "build_nr",
                                               "version_nr"}));
    EXPECT_EQ(std::string(cfg.lookup("zop.root").c_str()), "/new");
    EXPECT_EQ(std::string(cfg.lookup("zop.group").c_str()), "staff")
        << "an empty group leaves the recorded one";
}

TEST_F(GlobalCfgTest, SavingCreatesTheFileAndKeepsItsMode) {
    Product zop(qel::ZOP_SERVER);
    zop.setRoot("/opt/qel/zop");
    zop.saveConfig();
    EXPECT_EQ(Product(qel::ZOP_SERVER).root(), "/opt/qel/zop");
    // The mode is changed by hand so that the next save shows it is kept rather than replaced by
    // the mode a new file would get.
    ASSERT_EQ(chmod(path().c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(stat(path().c_str(), &before), 0);
    zop.setRoot("/srv/zop");
    zop.saveConfig();
    struct stat info;
    ASSERT_EQ(stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A new file took the old one's name: a reader never sees half a file.
    EXPECT_NE(info.st_ino, before.st_ino);
    EXPECT_EQ(Product(qel::ZOP_SERVER).root(), "/srv/zop");
    EXPECT_NE(access((path() + ".new").c_str(), F_OK), 0) << "no temporary file is left";
}

// Three failures are checked. An empty root is a UsageError. A file in a missing directory gives a
// DynError from saveConfig whose cause names the path and the errno text. A top-level zop that is
// not a group gives a ConfigError, and the file is left untouched.
TEST_F(GlobalCfgTest, SavingErrors) {
    Product zop(qel::ZOP_SERVER);
    try {
        zop.saveConfig();
        FAIL() << "an empty root was saved";
    } catch (const qel::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("Usage error occured. Tried to save an empty root"),
                  std::string::npos);
    }
    zop.setRoot("/opt/qel/zop");

    // m_global_cfg is static, so it is pointed at the missing directory here and set back before
    // the next case.
    qel::Product::m_global_cfg = qel::fs::Path(m_dir.path() + "/missing/qel.info");
    try {
        zop.saveConfig();
        FAIL() << "saved into a missing directory";
    } catch (const qel::DynError& e) {
        EXPECT_STREQ(e.function(), "saveConfig");
        EXPECT_NE(std::string(e.what()).find("Error writing the global product configuration file."),
                  std::string::npos) << e.what();
        ASSERT_NE(e.cause(), nullptr);
        EXPECT_NE(std::string(e.cause()->what()).find(m_dir.path() + "/missing/qel.info"),
                  std::string::npos) << e.cause()->what();
        EXPECT_NE(std::string(e.cause()->what()).find("Reason: No such file or directory."),
                  std::string::npos) << e.cause()->what();
    }

    qel::Product::m_global_cfg = qel::fs::Path(path());
    writeCfg("zop = \"not a group\";\n");
    try {
        zop.saveConfig();
        FAIL() << "saved into a setting that is no group";
    } catch (const qel::ConfigError& e) {
        // This error names the setting instead of a file and line, because the file parses and
        // only its content is refused.
        EXPECT_NE(std::string(e.what()).find("contains errors:\nzop - "), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(readCfg(), "zop = \"not a group\";\n");
}

// purgeConfig does nothing when there is no file or no entry. Otherwise it removes only its own
// group, and it deletes the file once no entry is left.
TEST_F(GlobalCfgTest, PurgeRemovesOnlyTheOneEntry) {
    Product(qel::ZOP_SERVER).purgeConfig(); // no file: nothing happens
    EXPECT_NE(access(path().c_str(), F_OK), 0);

    writeCfg(two_products);
    Product(qel::ZOP_SERVER).purgeConfig(); // no entry: the file stays as it is
    // Byte-for-byte equality shows the file was not rewritten in the saver's tab-indented format.
    EXPECT_EQ(readCfg(), two_products);

    Product(qel::TOLVANE_SERVER).purgeConfig();
    libconfig::Config cfg;
    cfg.readFile(path().c_str());
    EXPECT_EQ(names(cfg.getRoot()), Names{"wyv"});
    // BRINDLE_VIRTUAL reads wyv, which is still intact after dax was removed.
    EXPECT_EQ(Product(qel::BRINDLE_VIRTUAL).root(), "/opt/qel/wyv");

    Product(qel::BRINDLE_VIRTUAL).purgeConfig();
    EXPECT_NE(access(path().c_str(), F_OK), 0) << "the last entry takes the file with it";
}

// The administrator keeps the file elsewhere and links to it: saving and
// purging replace the file the link leads to, and the link stays.
TEST_F(GlobalCfgTest, ALinkedFileIsWrittenThroughTheLink) {
    ASSERT_EQ(mkdir((m_dir / "real").c_str(), 0755), 0);
    const std::string target = m_dir.write("real/qel.info", two_products);
    // The link target is relative and is taken from the directory that holds path().
    ASSERT_EQ(symlink("real/qel.info", path().c_str()), 0);
    auto linkStays = [&] {
        char text[64] = {};
        // 13 is the length of the link text real/qel.info; readlink returns the length without a
        // terminating null.
        EXPECT_EQ(readlink(path().c_str(), text, sizeof text - 1), 13) << "the link is gone";
        EXPECT_STREQ(text, "real/qel.info");
        // No temporary file is left beside either the target or the link.
        EXPECT_NE(access((m_dir / "real/qel.info.new").c_str(), F_OK), 0);
        EXPECT_NE(access((m_dir / "qel.info.new").c_str(), F_OK), 0);
    };

    Product zop(qel::ZOP_SERVER);
    zop.setRoot("/opt/qel/zop");
    zop.saveConfig();
    linkStays();
    libconfig::Config cfg;
    cfg.readFile(target.c_str());
    EXPECT_EQ(names(cfg.getRoot()), (Names{"dax", "wyv", "zop"}));

    Product(qel::TOLVANE_SERVER).purgeConfig();
    Product(qel::BRINDLE_VIRTUAL).purgeConfig();
    linkStays();
    cfg.readFile(target.c_str());
    EXPECT_EQ(names(cfg.getRoot()), Names{"zop"});

    zop.purgeConfig();
    linkStays();
    cfg.readFile(target.c_str());
    // An unlinked file is deleted when its last entry goes, but the linked target stays and is
    // only emptied.
    EXPECT_EQ(cfg.getRoot().getLength(), 0) << "the last entry leaves the linked file empty";
}

// A link set up before the first installation: the file it leads to is
// written where the link says, and the link stays, also through a chain.
TEST_F(GlobalCfgTest, ALinkToAFileNotYetWrittenStaysALink) {
    ASSERT_EQ(mkdir((m_dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_dir / "other").c_str(), 0755), 0);
    const std::string absolute = m_dir / "real/abs.info";
    // Each case gives the links to make, each with the text it leads to, and the file under m_dir
    // that saving must create. In the chain case, ../ in other/hop is taken from other, so the
    // chain ends at real/end.info.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, leads to
        std::string written;
    } cases[] = {
        {"relative", {{"qel.info", "real/qel.info"}}, "real/qel.info"},
        {"absolute", {{"qel.info", absolute}}, "real/abs.info"},
        {"chain", {{"qel.info", "other/hop"}, {"other/hop", "../real/end.info"}}, "real/end.info"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& link : c.links) {
            // This clears the same link left by the previous case; on the first pass unlink fails
            // and that failure is ignored.
            unlink((m_dir / link.first).c_str());
            ASSERT_EQ(symlink(link.second.c_str(), (m_dir / link.first).c_str()), 0);
        }
        Product zop(qel::ZOP_SERVER);
        zop.setRoot("/opt/qel/zop");
        zop.saveConfig();
        for (const auto& link : c.links) {
            char text[256] = {};
            // readlink does not null-terminate its result, so the zeroed buffer and the size minus
            // one keep it a C string.
            EXPECT_GT(readlink((m_dir / link.first).c_str(), text, sizeof text - 1), 0);
            EXPECT_EQ(text, link.second) << "the link " << link.first << " is gone";
        }
        libconfig::Config cfg;
        cfg.readFile((m_dir / c.written).c_str());
        EXPECT_EQ(names(cfg.getRoot()), Names{"zop"});
        EXPECT_EQ(Product(qel::ZOP_SERVER).root(), "/opt/qel/zop");
        // The written file is removed so that the next case starts from a dangling link again.
        unlink((m_dir / c.written).c_str());
    }
}

// Many sections that are no product's, with the characters that end a
// setting inside strings and comments: the entry is found, and a fault far
// down the file is reported at its own line.
TEST_F(GlobalCfgTest, ALargeFileIsReadWithItsLinesCounted) {
    std::string text = "# a; b, c\n/* x; { */\n";
    for (int i = 0; i < 300; ++i)
        text += "s" + std::to_string(i) + " = { root = \"/o;{\\\";\"; list = (1, 2); };\n";
    writeCfg(text + "zop = { root = \"/opt/qel/zop\"; // ;}\n group = \"g\"; };\n");
    const Product zop(qel::ZOP_SERVER);
    EXPECT_EQ(zop.root(), "/opt/qel/zop");
    EXPECT_EQ(zop.group(), "g");
    // Only zop names a product kind, so none of the 300 s-sections is counted.
    EXPECT_EQ(Product::installedProducts().size(), 1u);

    const struct {
        const char* name;
        std::string tail;
        const char* reported;
    } faults[] = {
        {"syntax", "zop = { root = \"/x\" \n oops };\n", ":304 - syntax error"},
        {"twice", "s7 = { root = \"/again\"; };\n", ":303 - duplicate setting name"},
    };
    for (const auto& fault : faults) {
        writeCfg(text + fault.tail);
        try {
            Product p(qel::ZOP_SERVER);
            ADD_FAILURE() << fault.name << ": no error";
        } catch (const qel::ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(path() + fault.reported), std::string::npos)
                << fault.name << ": " << e.what();
        }
    }
}

// installedProducts returns an empty list when there is no file. Otherwise it follows file order
// and skips groups such as other that name no product kind.
TEST_F(GlobalCfgTest, InstalledProducts) {
    EXPECT_TRUE(Product::installedProducts().empty());
    writeCfg("wyv = { root = \"/w\"; };\nhovon = { root = \"/h\"; };\nother = { root = \"/o\"; };\n"
             "kest = { root = \"/k\"; };\n");
    std::vector<std::pair<qel::ProductKind, std::string>> found;
    for (const Product& product : Product::installedProducts()) {
        found.emplace_back(product.kind(), product.root());
    }
    EXPECT_EQ(found, (std::vector<std::pair<qel::ProductKind, std::string>>{
                         {qel::BRINDLE_VIRTUAL, "/w"},
                         {qel::PENTRY_SERVER, "/h"},
                         {qel::TOLVANE_CLIENT, "/k"}}));
}

} // namespace
