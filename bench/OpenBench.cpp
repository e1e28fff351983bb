// Opening a document and walking its pages, raced against `qpdf
// --show-npages`, `qpdf --show-pages` and `mutool pages` on the same files in
// the same run. Each reader runs as a process of its own (this program runs
// itself for ours), so that wall time and peak resident memory are measured
// alike (and processor time, which load on the machine does not inflate);
// the last three columns are ours divided by the reader's.
//
//   open_bench [--runs N] [--keep FOLDER]
//
// Files made here: 2,000 and 10,000 pages with a classic table, the same
// rewritten by qpdf with object streams, and a classic file of 2,000 pages
// carrying 40 link annotations each.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ChildMeasure.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"

namespace {

namespace fs = std::filesystem;
using tv::bench::Measure;
using tv::bench::Run;

// A classic file of `pages` pages, each with a content stream of its own and
// `links` URI link annotations; one font and one Resources dictionary
// shared by all, pages grouped 100 to an inner node.
std::string MakeClassicPdf(int pages, int links) {
  std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets(1, 0);
  const auto begin = [&](int number) {
    if (static_cast<int>(offsets.size()) <= number) offsets.resize(number + 1, 0);
    offsets[static_cast<std::size_t>(number)] = out.size();
    out += std::to_string(number) + " 0 obj\n";
  };
  const int nodes = (pages + 99) / 100;
  const int first_node = 5;
  const int first_page = first_node + nodes;
  const int per_page = 2 + links;  // page, content, links
  begin(1);
  out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin(2);
  out += "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [";
  for (int i = 0; i < nodes; ++i) out += std::to_string(first_node + i) + " 0 R ";
  out += "] /MediaBox [0 0 612 792] /Resources 3 0 R >>\nendobj\n";
  begin(3);
  out += "<< /Font << /F1 4 0 R >> /ProcSet [/PDF /Text] >>\nendobj\n";
  begin(4);
  out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n";
  for (int n = 0; n < nodes; ++n) {
    begin(first_node + n);
    const int count = std::min(100, pages - n * 100);
    out += "<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(count) + " /Kids [";
    for (int i = 0; i < count; ++i) {
      out += std::to_string(first_page + (n * 100 + i) * per_page) + " 0 R ";
    }
    out += "] >>\nendobj\n";
  }
  for (int p = 0; p < pages; ++p) {
    const int page = first_page + p * per_page;
    begin(page);
    out += "<< /Type /Page /Parent " + std::to_string(first_node + p / 100) + " 0 R /Contents " +
           std::to_string(page + 1) + " 0 R";
    if (links > 0) {
      out += " /Annots [";
      for (int l = 0; l < links; ++l) out += std::to_string(page + 2 + l) + " 0 R ";
      out += "]";
    }
    out += " >>\nendobj\n";
    const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(p + 1) +
                             " of the benchmark document) Tj ET\n0 0 1 RG 72 72 468 648 re S";
    begin(page + 1);
    out += "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
           "\nendstream\nendobj\n";
    for (int l = 0; l < links; ++l) {
      begin(page + 2 + l);
      const int y = 60 + 17 * l;
      out += "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(y) + " 300 " +
             std::to_string(y + 12) + "] /Border [0 0 0] /A << /S /URI /URI (https://example.org/" +
             std::to_string(p + 1) + "/" + std::to_string(l + 1) + ") >> >>\nendobj\n";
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
  return out;
}

// Ours, in the child process: open, then visit every page's boxes.
int OpenAndWalk(const char* path) {
  tv::PdfDocument doc{tv::EngineString(path), nullptr, nullptr};
  if (!doc.Ok()) return 2;
  double area = 0;
  for (std::int32_t n = 1; n <= doc.PageCount(); ++n) {
    const tv::PageAttributes& attributes = doc.Catalog()->PageAt(n)->Attributes();
    area += (attributes.media_box.x2 - attributes.media_box.x1) * attributes.rotation;
  }
  std::printf("%d %g\n", doc.PageCount(), area);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--open") return OpenAndWalk(argv[2]);
  int runs = 7;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--keep") keep = argv[i + 1];
  }
  const fs::path folder =
      keep.empty() ? fs::temp_directory_path() / ("tv-open-bench-" + std::to_string(getpid()))
                   : fs::path(keep);
  fs::create_directories(folder);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  };
  struct Input {
    std::string label;
    std::string path;
  };
  std::vector<Input> inputs;
  for (const int pages : {2000, 10000}) {
    const std::string name = "classic-" + std::to_string(pages);
    const std::string classic = write(name + ".pdf", MakeClassicPdf(pages, 0));
    inputs.push_back({name, classic});
    const std::string objstm = (folder / ("objstm-" + std::to_string(pages) + ".pdf")).string();
    if (!fs::exists(objstm) && !Run({"qpdf", "--object-streams=generate", classic, objstm}).ok) {
      std::fprintf(stderr, "qpdf could not write %s\n", objstm.c_str());
      return 1;
    }
    inputs.push_back({"objstm-" + std::to_string(pages), objstm});
  }
  inputs.push_back({"links-2000x40", write("links-2000x40.pdf", MakeClassicPdf(2000, 40))});

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // `qpdf --show-npages` reads the page count from the root's /Count alone
  // (it prints a wrong /Count as it stands); `qpdf --show-pages` and `mutool
  // pages` visit every page, as our open does.
  struct Reader {
    const char* name;
    std::vector<std::string> command;
  };
  bool all_ok = true;
  std::printf("%-14s %7s  %-18s %8s %8s %9s %7s %7s %7s\n", "file", "size", "reader", "wall ms",
              "cpu ms", "peak KiB", "wall /", "cpu /", "peak /");
  for (const Input& input : inputs) {
    const Reader readers[] = {
        {"ours: open+walk", {self, "--open", input.path}},
        {"qpdf --show-npages", {"qpdf", "--show-npages", input.path}},
        {"qpdf --show-pages", {"qpdf", "--show-pages", input.path}},
        {"mutool pages", {"mutool", "pages", input.path}},
    };
    Measure ours;
    for (const Reader& reader : readers) {
      const Measure m = tv::bench::MedianRun(reader.command, runs);
      if (&reader == &readers[0]) ours = m;
      all_ok = all_ok && m.ok;
      std::printf("%-14s %6.1fM  %-18s %8.1f %8.1f %9ld %7.2f %7.2f %7.2f%s\n",
                  &reader == &readers[0] ? input.label.c_str() : "",
                  static_cast<double>(fs::file_size(input.path)) / 1e6, reader.name,
                  m.seconds * 1e3, m.cpu_seconds * 1e3, m.peak_kib, ours.seconds / m.seconds,
                  ours.cpu_seconds / m.cpu_seconds,
                  static_cast<double>(ours.peak_kib) / static_cast<double>(m.peak_kib),
                  m.ok ? "" : "  (failed)");
    }
  }
  if (keep.empty()) fs::remove_all(folder);
  return all_ok ? 0 : 1;
}
