// Descriptions in Markdown, at 100 KB with every block kind and inline construct: the block parser against
// splitting and trimming the lines, the inline formatter against decoding the entities, the view built and laid
// out at 660 points against a plain-text document laid out at the same width, and hostile texts of the same size
// against the ordinary one. Offscreen.
#include "Floors.h"

#include "Model/MarkdownParser.h"
#include "Model/TaskDescription.h"
#include "UI/Markdown/MarkdownText.h"

#include <QApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Shared by the plain document, the view's resize and its heightForWidth call, so both sides wrap
// at one width and their times stay comparable.
constexpr int width = 660;

QString section(int n)
{
    // arg() replaces every %1, so the heading, both numbered addresses and the code line all carry
    // n. The closing fence has to stay: without it the next section's heading would be read as
    // code.
    return QStringLiteral(
               "## Section %1\n"
               "Paragraph with *emphasis*, **strong**, ~~struck~~, `inline code`, a [link](https://example.com/%1 "
               "\"Title\"), an autolink <https://example.org/%1>, &amp; entities &#42;here&#42;, an escaped \\* star "
               "and plain words that fill the line.\n"
               "A second line of the same paragraph, with_snake_case and a bare https://example.net address.\n"
               "\n"
               "- A bullet item with **bold** words\n"
               "  - [x] A checked item, nested\n"
               "    - [ ] An unchecked item, deeper\n"
               "1. The first ordered item\n"
               "2) The second ordered item\n"
               "> A quoted line with _emphasis_ in it\n"
               "---\n"
               "```cpp\n"
               "int main() { return %1; }\n"
               "    // indented *not emphasis*\n"
               "```\n")
        .arg(n);
}

const QString& ordinary()
{
    // Built on the first call and kept. main makes that call during its check, so no benchmark
    // pays for building the text.
    static const QString text = [] {
        QString t;
        // The size is tested before each append, so the text ends with a whole section: at least
        // 100,000 characters and less than one section more.
        for (int n = 1; t.size() < 100'000; ++n)
            t += section(n);
        return t;
    }();
    return text;
}

const QList<MarkdownBlock>& ordinaryBlocks()
{
    // Parsed once and shared, which keeps the block parser's cost out of the inline and view
    // figures.
    static const QList<MarkdownBlock> blocks = MarkdownParser::blocks(ordinary());
    return blocks;
}

void formatAll(const QList<MarkdownBlock>& blocks)
{
    for (const MarkdownBlock& block : blocks) {
        // Code is shown verbatim and a rule has nothing to format, so running either through the
        // inline formatter would add work that belongs to neither.
        if (block.kind != MarkdownBlock::Kind::codeBlock && block.kind != MarkdownBlock::Kind::rule)
            benchmark::DoNotOptimize(MarkdownParser::inlineText(block.text));
    }
}

void parseAndFormat(const QString& text)
{
    formatAll(MarkdownParser::blocks(text));
}

void BM_Blocks(benchmark::State& state)
{
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([] {
            const QStringList lines = ordinary().split(u'\n');
            qsizetype total = 0;
            // The trimmed sizes are summed and handed to DoNotOptimize so that the compiler cannot
            // drop the loop.
            for (const QString& line : lines)
                total += line.trimmed().size();
            benchmark::DoNotOptimize(total);
        });
        sides.own([] { benchmark::DoNotOptimize(MarkdownParser::blocks(ordinary())); });
    }
    sides.report(state);
}

void BM_InlineOverEveryBlock(benchmark::State& state)
{
    Floors::SideBySide sides;
    for (auto _ : state) {
        // The floor decodes the whole source, code and block markers included, while the other
        // side formats only the text of blocks already parsed.
        sides.floor([] { benchmark::DoNotOptimize(HTMLEntities::decode(ordinary())); });
        sides.own([] { formatAll(ordinaryBlocks()); });
    }
    sides.report(state);
}

void BM_ViewBuiltAndLaidOut(benchmark::State& state)
{
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([] {
            QTextDocument document;
            // The default margin of 4 on each side would leave 652 of the 660 points for text.
            document.setDocumentMargin(0);
            document.setTextWidth(width);
            document.setPlainText(ordinary());
            // Asking for the size makes the document finish its layout; without it the floor could
            // end before the lines are broken.
            benchmark::DoNotOptimize(document.size());
        });
        sides.own([] {
            // A new view each round, so no layout is carried over; it is also destroyed inside the
            // measured lambda.
            auto view = std::make_unique<MarkdownText>();
            view->resize(width, 400);
            view->show();
            view->setBlocks(ordinaryBlocks());
            benchmark::DoNotOptimize(view->heightForWidth(width));
        });
    }
    sides.report(state);
}

// Parsing and formatting a hostile text against the ordinary text of about the same size.
void BM_Hostile(benchmark::State& state, QString text)
{
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([] { parseAndFormat(ordinary()); });
        sides.own([&text] { parseAndFormat(text); });
    }
    sides.report(state, "x_ordinary");
}

void registerAll()
{
    benchmark::RegisterBenchmark("BM_Blocks", BM_Blocks)->Unit(benchmark::kMillisecond)->Iterations(30);
    benchmark::RegisterBenchmark("BM_InlineOverEveryBlock", BM_InlineOverEveryBlock)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("BM_ViewBuiltAndLaidOut", BM_ViewBuiltAndLaidOut)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    // Same length as the ordinary text, but with no line breaks the block parser gets one line of
    // over 100,000 characters.
    const QString oneLine = [] {
        QString line = ordinary();
        line.replace(u'\n', u' ');
        return line;
    }();
    // Each text is about as long as the ordinary one: "[a](" has 4 characters, and 25,000 repeats
    // make 100,000.
    const std::pair<const char*, QString> hostile[] = {
        {"BM_Hostile/asterisks", QString(100'000, u'*')},
        {"BM_Hostile/brackets", QString(100'000, u'[')},
        {"BM_Hostile/backticks", QString(100'000, u'`')},
        {"BM_Hostile/one_line", oneLine},
        {"BM_Hostile/open_links", QStringLiteral("[a](").repeated(25'000)},
    };
    // RegisterBenchmark keeps its own copy of the text, so the array may go out of scope before
    // the benchmarks run.
    for (const auto& [name, text] : hostile)
        benchmark::RegisterBenchmark(name, BM_Hostile, text)->Unit(benchmark::kMillisecond)->Iterations(10);
}

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says on every show that it cannot pass size hints on: nothing to measure there.
void dropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QStringLiteral("propagateSizeHints")))
        return;
    standardHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    standardHandler = qInstallMessageHandler(dropPlatformNoise);
    QApplication app(argc, argv);
    // The generated text must hold every block kind, or the figures measure less than they say.
    QSet<int> kinds;
    for (const MarkdownBlock& block : ordinaryBlocks())
        kinds.insert(int(block.kind));
    // Six counts the distinct kinds found in the text. A kind added to the parser but not to
    // section() leaves the count at 6 and passes unnoticed, so extend both together.
    if (kinds.size() != 6 || ordinary().size() < 100'000) {
        std::fprintf(stderr, "the generated description lacks a block kind\n");
        return 1;
    }
    registerAll();
    return Floors::runAll(argc, argv);
}
