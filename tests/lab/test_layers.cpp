// The lab's sources in their layers, read from the source tree: a file includes only from its own
// layer or lower ones (engine < settings < io < report < jobs < cli, window; cli and window not
// from each other; main.cpp anything), Qt only in window/ and main.cpp, the file libraries
// (libtiff, FFmpeg, libzip, pugixml) only in io/, and no include cycle. A file and its header are
// one unit here, as a .cpp implements its .h: a.cpp including b.h while b.cpp includes a.h is a
// cycle. Each finding names the file and the line of the include.

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One #include line of a file.
struct Include {
    std::string Text;
    bool Angled = false;
    int Line = 0;
};

// The layers' folders under lab/ with their ranks, lowest first; cli and window share the top.
const std::map<std::string, int> Ranks = {{"engine", 0}, {"settings", 1}, {"io", 2}, {"report", 3},
                                          {"jobs", 4},   {"cli", 5},      {"window", 5}};

// Whether an include names a Qt header: <QString>, <QtCore/...>, <qglobal.h>, or a file that
// Qt's tools generate (moc, uic).
bool IsQtHeader(const Include& include)
{
    static const std::regex qt(R"((Qt[A-Za-z]*(/.*)?|Q[A-Za-z0-9]+|q[a-z0-9_]+\.h|.*\.moc|moc_.*|ui_.*\.h))");
    return std::regex_match(include.Text, qt);
}

// Whether an include names a header of the libraries that only io/ links.
bool IsFileLibraryHeader(const Include& include)
{
    static const std::regex library(
        R"((tiffio\.h|tiff\.h|tiffconf\.h|tiffvers\.h|zip\.h|zipconf\.h|pugixml\.hpp|pugiconfig\.hpp|libav[a-z]*/.*|libsw[a-z]*/.*))");
    return std::regex_match(include.Text, library);
}

// The sources under `src` (the folder holding lab/ and the main program's folders) as it includes
// them: each file by its path from there, with '/'.
class SourceTree {
public:
    explicit SourceTree(fs::path src) : Src(std::move(src)) {}

    // The lab's files (.h, .cpp, .hpp) in order of their paths.
    std::vector<std::string> LabFiles() const
    {
        std::vector<std::string> files;
        std::error_code error;
        for (fs::recursive_directory_iterator entry(Src / "lab", error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string extension = entry->path().extension().string();
            if (entry->is_regular_file() && (extension == ".h" || extension == ".cpp" || extension == ".hpp")) {
                files.push_back(fs::relative(entry->path(), Src).generic_string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // The includes of a file, read once.
    const std::vector<Include>& IncludesOf(const std::string& file)
    {
        auto found = Read.find(file);
        if (found != Read.end()) {
            return found->second;
        }
        static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"].*)");
        std::vector<Include> includes;
        std::ifstream in(Src / file);
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            std::smatch match;
            if (std::regex_match(text, match, line)) {
                includes.push_back({match[2].str(), match[1].str() == "<", number});
            }
        }
        return Read.emplace(file, std::move(includes)).first->second;
    }

    // The source file an include names, by its path from src/ or beside the including file;
    // empty for a header from elsewhere (the system's, Qt's, a library's).
    std::optional<std::string> Resolve(const std::string& file, const Include& include) const
    {
        for (const fs::path& candidate : {fs::path(include.Text), fs::path(file).parent_path() / include.Text}) {
            std::error_code error;
            if (fs::is_regular_file(Src / candidate, error)) {
                return candidate.lexically_normal().generic_string();
            }
        }
        return std::nullopt;
    }

    // Where a file brings in, directly or through the project's headers it includes, a header
    // that `matches`: "<QWidget> (platform/controls.h:7)"; empty where it does not.
    std::optional<std::string> Reaches(const std::string& file, const std::function<bool(const Include&)>& matches,
                                       std::map<std::string, std::optional<std::string>>& known)
    {
        auto found = known.find(file);
        if (found != known.end()) {
            return found->second;
        }
        // Marked first, so that a cycle of headers ends.
        known[file] = std::nullopt;
        std::optional<std::string> where;
        for (const Include& include : IncludesOf(file)) {
            const std::optional<std::string> target = Resolve(file, include);
            if (!target && matches(include)) {
                where = "<" + include.Text + "> (" + file + ":" + std::to_string(include.Line) + ")";
            } else if (target) {
                where = Reaches(*target, matches, known);
            }
            if (where) {
                break;
            }
        }
        known[file] = where;
        return where;
    }

private:
    fs::path Src;
    std::map<std::string, std::vector<Include>> Read;
};

// The layer folder of a lab file ("io" for lab/io/table/table_reader.h), "main" for
// lab/main.cpp, empty for a file outside the layers.
std::string LayerOf(const std::string& file)
{
    if (file == "lab/main.cpp") {
        return "main";
    }
    const std::size_t slash = file.find('/', 4);
    if (file.compare(0, 4, "lab/") != 0 || slash == std::string::npos) {
        return {};
    }
    const std::string folder = file.substr(4, slash - 4);
    return Ranks.count(folder) != 0 ? folder : std::string();
}

std::string Where(const std::string& file, const Include& include)
{
    return file + ":" + std::to_string(include.Line) + ": ";
}

// Includes from a lower layer to a higher one, between cli and window, and files outside the
// layers' folders.
std::vector<std::string> LayerFindings(SourceTree& tree)
{
    std::vector<std::string> findings;
    for (const std::string& file : tree.LabFiles()) {
        const std::string layer = LayerOf(file);
        if (layer.empty()) {
            findings.push_back(file + ": not in a layer's folder (engine, settings, io, report, jobs, cli, window)");
            continue;
        }
        if (layer == "main") {
            continue;
        }
        for (const Include& include : tree.IncludesOf(file)) {
            const std::optional<std::string> target = tree.Resolve(file, include);
            if (!target || target->compare(0, 4, "lab/") != 0) {
                continue;
            }
            const std::string other = LayerOf(*target);
            if (other.empty() || other == "main") {
                findings.push_back(Where(file, include) + *target + " is in no layer");
            } else if (Ranks.at(other) > Ranks.at(layer)) {
                findings.push_back(Where(file, include) + layer + "/ includes " + *target + " of the higher layer " +
                                   other + "/");
            } else if (other != layer && Ranks.at(other) == Ranks.at(layer)) {
                findings.push_back(Where(file, include) + layer + "/ includes " + *target + " of " + other +
                                   "/, which stands beside it");
            }
        }
    }
    return findings;
}

// Includes outside the folders `allowed` (and main.cpp) that bring in a header that `matches`,
// directly or through the project's headers.
std::vector<std::string> HeaderFindings(SourceTree& tree, const std::function<bool(const Include&)>& matches,
                                        const std::set<std::string>& allowed, const std::string& what)
{
    std::vector<std::string> findings;
    std::map<std::string, std::optional<std::string>> known;
    for (const std::string& file : tree.LabFiles()) {
        const std::string layer = LayerOf(file);
        if (layer == "main" || allowed.count(layer) != 0) {
            continue;
        }
        for (const Include& include : tree.IncludesOf(file)) {
            const std::optional<std::string> target = tree.Resolve(file, include);
            if (!target && matches(include)) {
                findings.push_back(Where(file, include) + what + " <" + include.Text + ">");
            } else if (target) {
                if (const std::optional<std::string> where = tree.Reaches(*target, matches, known)) {
                    findings.push_back(Where(file, include) + *target + " brings in " + what + " " + *where);
                }
            }
        }
    }
    return findings;
}

std::vector<std::string> QtFindings(SourceTree& tree)
{
    return HeaderFindings(tree, IsQtHeader, {"window"}, "the Qt header");
}

std::vector<std::string> FileLibraryFindings(SourceTree& tree)
{
    return HeaderFindings(tree, IsFileLibraryHeader, {"io"}, "the file library's header");
}

// A file's unit: its path without the extension, so that a header and its source are one.
std::string UnitOf(const std::string& file)
{
    return fs::path(file).replace_extension().generic_string();
}

// The include cycles between the lab's units: each tangle (units that all reach each other) with
// the include lines inside it.
std::vector<std::string> CycleFindings(SourceTree& tree)
{
    struct Edge {
        std::string To;
        std::string Line;
    };
    std::map<std::string, std::vector<Edge>> edges;
    for (const std::string& file : tree.LabFiles()) {
        edges[UnitOf(file)];
        for (const Include& include : tree.IncludesOf(file)) {
            const std::optional<std::string> target = tree.Resolve(file, include);
            if (target && target->compare(0, 4, "lab/") == 0 && UnitOf(*target) != UnitOf(file)) {
                edges[UnitOf(file)].push_back({UnitOf(*target), Where(file, include) + *target});
            }
        }
    }
    std::map<std::string, std::set<std::string>> reach;
    for (const auto& unit : edges) {
        std::set<std::string>& seen = reach[unit.first];
        std::vector<std::string> stack = {unit.first};
        while (!stack.empty()) {
            const std::string next = stack.back();
            stack.pop_back();
            for (const Edge& edge : edges[next]) {
                if (seen.insert(edge.To).second) {
                    stack.push_back(edge.To);
                }
            }
        }
    }
    std::vector<std::string> findings;
    std::set<std::string> reported;
    for (const auto& unit : edges) {
        if (reported.count(unit.first) != 0 || reach[unit.first].count(unit.first) == 0) {
            continue;
        }
        std::set<std::string> tangle;
        for (const std::string& other : reach[unit.first]) {
            if (reach[other].count(unit.first) != 0) {
                tangle.insert(other);
            }
        }
        std::string finding = "include cycle among";
        for (const std::string& member : tangle) {
            finding += " " + member;
        }
        finding += ":";
        for (const std::string& member : tangle) {
            for (const Edge& edge : edges[member]) {
                if (tangle.count(edge.To) != 0) {
                    finding += "\n    " + edge.Line;
                }
            }
        }
        findings.push_back(finding);
        reported.insert(tangle.begin(), tangle.end());
    }
    return findings;
}

std::vector<std::string> AllFindings(SourceTree& tree)
{
    std::vector<std::string> all;
    for (const auto& rule : {LayerFindings, QtFindings, FileLibraryFindings, CycleFindings}) {
        const std::vector<std::string> findings = rule(tree);
        all.insert(all.end(), findings.begin(), findings.end());
    }
    return all;
}

QByteArray Listed(const std::vector<std::string>& findings)
{
    std::string text;
    for (const std::string& finding : findings) {
        text += "\n  " + finding;
    }
    return QByteArray::fromStdString(text);
}

using Files = std::map<std::string, std::string>;
using Rule = std::vector<std::string> (*)(SourceTree&);

} // namespace

Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(Rule)

class TestLayers : public QObject {
    Q_OBJECT

private slots:
    // The tree is read: every layer has its files, and their includes of each other are seen.
    void TreeRead()
    {
        SourceTree tree(ALTAVAN_SOURCE_DIR);
        std::map<std::string, int> perLayer;
        int labIncludes = 0;
        for (const std::string& file : tree.LabFiles()) {
            ++perLayer[LayerOf(file)];
            for (const Include& include : tree.IncludesOf(file)) {
                labIncludes += include.Text.compare(0, 4, "lab/") == 0 && tree.Resolve(file, include) ? 1 : 0;
            }
        }
        for (const auto& layer : Ranks) {
            QVERIFY2(perLayer[layer.first] > 0, layer.first.c_str());
        }
        QCOMPARE(perLayer["main"], 1);
        QVERIFY(labIncludes > 0);
    }

    // Each rule over the whole tree, every finding listed.
    void Rules_data()
    {
        QTest::addColumn<Rule>("rule");
        QTest::newRow("lower layers only") << Rule(LayerFindings);
        QTest::newRow("Qt only in the window") << Rule(QtFindings);
        QTest::newRow("file libraries only in io") << Rule(FileLibraryFindings);
        QTest::newRow("no include cycle") << Rule(CycleFindings);
    }
    void Rules()
    {
        QFETCH(Rule, rule);
        SourceTree tree(ALTAVAN_SOURCE_DIR);
        const std::vector<std::string> findings = rule(tree);
        QVERIFY2(findings.empty(), Listed(findings).constData());
    }

    // Small trees with one fault each are found out, by file and line; what is allowed is not.
    void Findings_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("engine includes io")
            << Files{{"lab/engine/a.cpp", "// a\n#include \"lab/io/b.h\"\n"}, {"lab/io/b.h", ""}}
            << QStringList{"lab/engine/a.cpp:2: engine/ includes lab/io/b.h of the higher layer io/"};
        QTest::newRow("cli includes window")
            << Files{{"lab/cli/a.cpp", "#include \"lab/window/b.h\"\n"}, {"lab/window/b.h", ""}}
            << QStringList{"lab/cli/a.cpp:1: cli/ includes lab/window/b.h of window/, which stands beside it"};
        QTest::newRow("Qt in jobs") << Files{{"lab/jobs/a.h", "#pragma once\n#include <QString>\n"}}
                                    << QStringList{"lab/jobs/a.h:2: the Qt header <QString>"};
        QTest::newRow("Qt through a header of the main program")
            << Files{{"lab/report/a.cpp", "#include \"platform/box.h\"\n"},
                     {"platform/box.h", "#include <vector>\n#include <QtWidgets/QLineEdit>\n"}}
            << QStringList{"lab/report/a.cpp:1: platform/box.h brings in the Qt header <QtWidgets/QLineEdit> "
                           "(platform/box.h:2)"};
        QTest::newRow("libtiff in report") << Files{{"lab/report/a.cpp", "#include <cstdio>\n#include <tiffio.h>\n"}}
                                           << QStringList{"lab/report/a.cpp:2: the file library's header <tiffio.h>"};
        QTest::newRow("FFmpeg through an io header")
            << Files{{"lab/jobs/a.cpp", "#include \"lab/io/v.h\"\n"}, {"lab/io/v.h", "#include <libavformat/avformat.h>\n"}}
            << QStringList{"lab/jobs/a.cpp:1: lab/io/v.h brings in the file library's header "
                           "<libavformat/avformat.h> (lab/io/v.h:1)"};
        QTest::newRow("cycle through the sources")
            << Files{{"lab/io/a.h", ""},
                     {"lab/io/a.cpp", "#include \"lab/io/a.h\"\n#include \"lab/io/b.h\"\n"},
                     {"lab/io/b.h", ""},
                     {"lab/io/b.cpp", "#include \"lab/io/b.h\"\n\n#include \"lab/io/a.h\"\n"}}
            << QStringList{"include cycle among lab/io/a lab/io/b:\n    lab/io/a.cpp:2: lab/io/b.h\n"
                           "    lab/io/b.cpp:3: lab/io/a.h"};
        QTest::newRow("a file outside the layers") << Files{{"lab/tools/a.cpp", ""}}
                                                   << QStringList{"lab/tools/a.cpp: not in a layer's folder"};
        QTest::newRow("allowed")
            << Files{{"lab/main.cpp", "#include \"lab/window/w.h\"\n#include \"lab/cli/c.h\"\n#include <QApplication>\n"},
                     {"lab/window/w.h", "#include <QWidget>\n#include \"lab/report/r.h\"\n"},
                     {"lab/cli/c.h", "#include \"lab/jobs/j.h\"\n#include <queue>\n"},
                     {"lab/jobs/j.h", "#include \"lab/io/i.h\"\n#include \"lab/engine/e.h\"\n"},
                     {"lab/report/r.h", "#include \"lab/io/i.h\"\n#include \"lab/settings/s.h\"\n"},
                     {"lab/io/i.h", "#include \"lab/io/tiff.h\"\n"},
                     {"lab/io/i.cpp", "#include \"lab/io/i.h\"\n#include <tiffio.h>\n#include <zip.h>\n"},
                     {"lab/io/tiff.h", "#include \"lab/settings/s.h\"\n"},
                     {"lab/settings/s.h", "#include \"lab/engine/e.h\"\n"},
                     {"lab/engine/e.h", "#include <cmath>\n"}}
            << QStringList{};
    }
    void Findings()
    {
        QFETCH(Files, files);
        QFETCH(QStringList, found);
        QTemporaryDir folder;
        for (const auto& file : files) {
            const fs::path path = fs::path(folder.path().toStdString()) / file.first;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << file.second;
        }
        SourceTree tree(folder.path().toStdString());
        const std::vector<std::string> findings = AllFindings(tree);
        QStringList all;
        for (const std::string& finding : findings) {
            all << QString::fromStdString(finding);
        }
        QCOMPARE(all.size(), found.size());
        for (int i = 0; i < found.size(); ++i) {
            QVERIFY2(all[i].startsWith(found[i]), qPrintable(all[i]));
        }
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "test_layers.moc"
