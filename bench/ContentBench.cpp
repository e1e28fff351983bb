// Page content through the interpreter, raced against `mutool draw -F trace
// -o /dev/null` on the same file in the same run: a generated file of 2,000
// pages of graphics content (paths, colours, save levels, matrices,
// graphics-state dictionaries and forms) and 500 pages of text (55 lines
// each in three base-14 fonts, shown with Tj, ' and TJ), Flate-compressed.
// Ours runs every page into a target that only counts; the rate is
// operators per second of processor time (forms' operators counted once per
// run of the form), best of the runs, and the last line gives ours over
// mutool's.
//
//   content_bench [--runs N] [--keep FILE]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/DrawingTarget.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"
#include "tests/support/PageOwner.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGraphicsPages = 2000;
constexpr int kTextPages = 500;
constexpr int kPages = kGraphicsPages + kTextPages;
// Fills and strokes of one page: ten cells of ten (seven of their own,
// three in the form), and one more.
constexpr long long kExpectedPaints = kGraphicsPages * (10 * 10 + 1);
constexpr int kTextLines = 55;

// Counts the operators in a content text: each token that is not a
// number, name, string, array or dictionary bracket.
int CountOperators(const std::string& content) {
  int count = 0;
  std::size_t i = 0;
  while (i < content.size()) {
    const char c = content[i];
    if (c == ' ' || c == '\n') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < content.size() && content[end] != ' ' && content[end] != '\n') ++end;
    const std::string token = content.substr(i, end - i);
    const bool operand = token[0] == '/' || token[0] == '[' || token[0] == ']' || token[0] == '-' ||
                         token[0] == '.' || (token[0] >= '0' && token[0] <= '9');
    if (!operand) ++count;
    i = end;
  }
  return count;
}

std::string Deflate(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 6);
  packed.resize(size);
  return packed;
}

// The content of page p: ten cells of paths and fills with a form each, two
// graphics-state dictionaries, a clip.
std::string PageContent(int p) {
  std::string c = "q 1 0 0 1 36 36 cm 0.2 0.4 0.6 rg 0.1 G 2 w 1 J 1 j [3 2] 0 d /GS1 gs\n";
  for (int i = 0; i < 10; ++i) {
    const int x = i * 52;
    const int y = (p * 7 + i * 13) % 600;
    c += "q 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " cm\n";
    c += "0 0 m 40 0 l 40 30 l 20 45 l h f\n";
    c += "10 10 20 20 re S\n";
    c += "0 0 m 10 20 30 40 50 60 c 70 80 l 5 5 60 70 v 1 2 3 4 y S\n";
    c += "0.5 g 0.25 0.5 0.75 RG 5 5 30 30 re B\n";
    c += "0 0 1 0 k 1 0 0 0 K 2 2 10 10 re b*\n";
    c += "/Fm1 Do\n";
    c += "Q\n";
  }
  c += "/GS2 gs 0 0 300 300 re W n 0.3 g 0 0 m 300 300 l 0 300 l f* Q\n";
  return c;
}

// A page of text: 55 lines, the font changed every 11 lines, shown as
// plain strings, next-line strings and kerned arrays (three strings each).
// Counts its operators and strings.
std::string TextPageContent(int p, long long& operators, long long& strings) {
  static const char* const kFonts[] = {"/F1", "/F2", "/F3"};
  std::string c = "BT 12 TL 36 760 Td\n";
  operators += 4;  // BT TL Td ET
  for (int line = 0; line < kTextLines; ++line) {
    const std::string where = std::to_string(line + 1) + " of page " + std::to_string(p + 1);
    if (line % 11 == 0) {
      c += std::string(kFonts[(line / 11 + p) % 3]) + " 10 Tf\n";
      operators += 1;
    }
    switch (line % 3) {
      case 0:
        c += "(The quick brown fox jumps over the lazy dog, line " + where + ".) Tj T*\n";
        operators += 2;
        strings += 1;
        break;
      case 1:
        c += "(Pack my box with five dozen liquor jugs: line " + where + ".) '\n";
        operators += 1;
        strings += 1;
        break;
      default:
        c += "[(Kerned W) 80 (AVE text) -120 (, line " + where + ".)] TJ T*\n";
        operators += 2;
        strings += 3;
        break;
    }
  }
  return c + "ET\n";
}

const char kFormContent[] =
    "0.9 0.1 0.1 rg 0 0 10 10 re f 0 0 m 10 10 l 0 10 l h S q 0.5 0 0 0.5 2 2 cm 0 g 0 0 8 8 re "
    "f Q\n";

struct Generated {
  std::string bytes;
  long long operators = 0;
  long long strings = 0;
};

Generated MakePdf() {
  Generated result;
  std::string& out = result.bytes;
  out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets(1, 0);
  const auto begin = [&](int number) {
    if (static_cast<int>(offsets.size()) <= number) offsets.resize(number + 1, 0);
    offsets[static_cast<std::size_t>(number)] = out.size();
    out += std::to_string(number) + " 0 obj\n";
  };
  const auto stream = [&](int number, const std::string& entries, const std::string& text) {
    const std::string packed = Deflate(text);
    begin(number);
    out += "<< " + entries + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
           " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  };
  const int nodes = (kPages + 99) / 100;
  const int firstNode = 10;
  const int firstPage = firstNode + nodes;
  begin(1);
  out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin(2);
  out += "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [";
  for (int i = 0; i < nodes; ++i) out += std::to_string(firstNode + i) + " 0 R ";
  out += "] /MediaBox [0 0 612 792] /Resources 3 0 R >>\nendobj\n";
  begin(3);
  out +=
      "<< /ExtGState << /GS1 4 0 R /GS2 5 0 R >> /XObject << /Fm1 6 0 R >>"
      " /Font << /F1 7 0 R /F2 8 0 R /F3 9 0 R >> >>\nendobj\n";
  begin(4);
  out += "<< /Type /ExtGState /LW 1.5 /ca 0.8 >>\nendobj\n";
  begin(5);
  out += "<< /Type /ExtGState /BM /Multiply /CA 0.5 >>\nendobj\n";
  stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]", kFormContent);
  const char* const fonts[] = {"Helvetica", "Times-Roman", "Courier-Bold"};
  for (int i = 0; i < 3; ++i) {
    begin(7 + i);
    out += std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + fonts[i] +
           " /Encoding /WinAnsiEncoding >>\nendobj\n";
  }
  const int formOperators = CountOperators(kFormContent);
  for (int n = 0; n < nodes; ++n) {
    begin(firstNode + n);
    const int count = std::min(100, kPages - n * 100);
    out += "<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(count) + " /Kids [";
    for (int i = 0; i < count; ++i) out += std::to_string(firstPage + (n * 100 + i) * 2) + " 0 R ";
    out += "] >>\nendobj\n";
  }
  for (int p = 0; p < kPages; ++p) {
    const int page = firstPage + p * 2;
    begin(page);
    out += "<< /Type /Page /Parent " + std::to_string(firstNode + p / 100) + " 0 R /Contents " +
           std::to_string(page + 1) + " 0 R >>\nendobj\n";
    if (p < kGraphicsPages) {
      const std::string content = PageContent(p);
      stream(page + 1, "", content);
      result.operators += CountOperators(content) + 10LL * formOperators;
    } else {
      stream(page + 1, "", TextPageContent(p, result.operators, result.strings));
    }
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n";
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    char row[24];
    std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", offsets[i]);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return result;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double cpu = 0;
  double wall = 0;
  bool ok = false;
};

// Operators our run executed, counted by a target that sees every flush,
// path and form (a check that the pages really ran).
class CountingTarget : public tv::DrawingTarget {
 public:
  long long paints = 0;
  long long strings = 0;
  void DrawWholeString(const tv::GraphicsState&, const tv::EngineString&) override { ++strings; }
  void Fill(const tv::GraphicsState&) override { ++paints; }
  void EvenOddFill(const tv::GraphicsState&) override { ++paints; }
  void Stroke(const tv::GraphicsState&) override { ++paints; }
};

// Opens the file and runs every page into a target that does nothing.
Timing RunOurs(const std::string& path, long long expectedStrings) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  tv::PdfDocument document(tv::EngineString(path.c_str()), nullptr, nullptr);
  if (!document.Ok() || document.PageCount() != kPages) return {};
  long long reports = 0;
  const tv::ScopedEngineErrorObserver observer([&](const tv::EngineErrorRecord&) { ++reports; });
  CountingTarget target;
  for (std::int32_t n = 1; n <= document.PageCount(); ++n) tv::test::RunPage(document, n, target);
  if (reports != 0 || target.paints != kExpectedPaints || target.strings != expectedStrings) {
    std::fprintf(stderr, "ours: %lld reports, %lld paints, %lld strings\n", reports, target.paints,
                 target.strings);
    return {};
  }
  Timing timing;
  timing.cpu = ProcessCpuSeconds() - cpuStart;
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  timing.ok = true;
  return timing;
}

// mutool as a process of its own; processor time from its rusage.
Timing RunMutool(const std::string& path) {
  const auto wallStart = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("mutool", "mutool", "draw", "-F", "trace", "-o", "/dev/null", path.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {};
  Timing timing;
  timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  timing.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  timing.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
  }
  const Generated pdf = MakePdf();
  const std::string path =
      keep.empty()
          ? (fs::temp_directory_path() / ("content_bench_" + std::to_string(getpid()) + ".pdf"))
                .string()
          : keep;
  std::ofstream(path, std::ios::binary) << pdf.bytes;

  Timing ours;
  Timing mutool;
  ours.cpu = mutool.cpu = 1e30;
  // Interleaved, so that a change in the machine's load falls on both.
  for (int run = 0; run < runs; ++run) {
    const Timing a = RunOurs(path, pdf.strings);
    const Timing b = RunMutool(path);
    if (!a.ok || !b.ok) {
      std::fprintf(stderr, "run failed (ours %d, mutool %d)\n", a.ok, b.ok);
      if (keep.empty()) fs::remove(path);
      return 1;
    }
    if (a.cpu < ours.cpu) ours = a;
    if (b.cpu < mutool.cpu) mutool = b;
  }
  if (keep.empty()) fs::remove(path);

  const double ourRate = static_cast<double>(pdf.operators) / ours.cpu;
  const double mutoolRate = static_cast<double>(pdf.operators) / mutool.cpu;
  std::printf("file: %d pages (%d of text), %zu bytes, %lld operators (forms counted per run)\n",
              kPages, kTextPages, pdf.bytes.size(), pdf.operators);
  std::printf("%-8s %10s %10s %16s\n", "reader", "cpu s", "wall s", "operators/s");
  std::printf("%-8s %10.3f %10.3f %16.0f\n", "ours", ours.cpu, ours.wall, ourRate);
  std::printf("%-8s %10.3f %10.3f %16.0f\n", "mutool", mutool.cpu, mutool.wall, mutoolRate);
  std::printf("ours / mutool: %.2f (target at least 0.5)\n", ourRate / mutoolRate);
  return 0;
}
