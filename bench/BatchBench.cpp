// The batch worker against the stamp job alone, in the same run: 200 copies
// of a 20-page file, stamped on every page with a text and a line stamp.
// The worker runs without window or pause in the save-to-folder mode (so it
// copies each file first and patches its markers after); the job alone
// opens, stamps and closes copies made beforehand. Prints the time per file
// of each and their ratio, the best of a few interleaved rounds.
//
//   batch_bench [files] [rounds]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/BatchRun.h"
#include "app/BatchStampJob.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A classic PDF of `pages` pages, each with a little text.
std::string TwentyPagePdf(int pages) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < pages; ++i) {
    object(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string content = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
  for (const std::size_t offset : offsets) {
    char row[21];
    std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", offset);
    pdf += row;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::vector<tv::app::StampRecord> Stamps() {
  tv::app::StampRecord text;
  text.stype = 0;
  text.stext = "Page \\p of \\P";
  text.safont = "Helvetica";
  text.sfsize = "12";
  text.spos = 7;
  text.slw = "1";
  text.slzoom = "100";
  tv::app::StampRecord line = text;
  line.stype = 2;
  line.slzoom = "80";
  line.spos = 1;
  return {text, line};
}

class NoView final : public tv::app::BatchView {
 public:
  void SelectRow(int) override {}
  void SetStatus(int, const char* text) override {
    if (std::string(text) == tv::app::kStatusSucceeded) ++succeeded;
  }
  void SetProgress(int) override {}
  int succeeded = 0;
};

void FreshCopies(const std::string& source, const fs::path& folder, int files) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    fs::copy_file(source, folder / ("f" + std::to_string(i) + ".pdf"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path root = fs::temp_directory_path() / ("batch_bench_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::string source = (root / "twenty.pdf").string();
  std::ofstream(source, std::ios::binary) << TwentyPagePdf(20);

  const tv::app::BatchStampJobFactory factory = tv::app::MakeStampJobFactory();
  const std::vector<tv::app::StampRecord> stamps = Stamps();
  double bestJob = 1e300;
  double bestWorker = 1e300;
  int jobStamped = 0;
  int workerStamped = 0;
  for (int round = 0; round < rounds; ++round) {
    // The stamp job alone on copies made beforehand.
    FreshCopies(source, root / "alone", files);
    jobStamped = 0;
    auto start = Clock::now();
    for (int i = 0; i < files; ++i) {
      const std::unique_ptr<tv::app::BatchStampJob> job = factory();
      if (job->Open((root / "alone" / ("f" + std::to_string(i) + ".pdf")).string(), nullptr) != 1) {
        continue;
      }
      const std::vector<std::uint8_t> mask(static_cast<std::size_t>(job->GetPageCount()), 1);
      job->SetPageMask(mask);
      const bool applied = job->ApplyStamps(tv::app::BuildStampList(stamps, {}));
      if (job->Close() && applied) ++jobStamped;
    }
    bestJob = std::min(bestJob, std::chrono::duration<double>(Clock::now() - start).count());

    // The worker, in the save-to-folder mode.
    FreshCopies(source, root / "in", files);
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    tv::app::BatchSnapshot snapshot;
    for (int i = 0; i < files; ++i) {
      snapshot.files.push_back({(root / "in" / ("f" + std::to_string(i) + ".pdf")).string(), ""});
      snapshot.pages_texts.push_back("20");
    }
    snapshot.stamps = stamps;
    snapshot.output_mode = tv::app::OutputMode::kSaveToFolder;
    snapshot.output_folder = (root / "out").string() + "/";
    const std::atomic<int> stop{0};
    tv::app::BatchRun run(std::move(snapshot), factory, stop, tv::platform::SystemClock());
    run.pause = std::chrono::milliseconds(0);
    NoView view;
    start = Clock::now();
    run.RunBatch(view);
    bestWorker = std::min(bestWorker, std::chrono::duration<double>(Clock::now() - start).count());
    workerStamped = view.succeeded;
  }
  fs::remove_all(root);

  std::printf("files stamped: job alone %d of %d, worker %d of %d\n", jobStamped, files,
              workerStamped, files);
  std::printf("job alone: %.3f ms per file\n", 1e3 * bestJob / files);
  std::printf("worker:    %.3f ms per file\n", 1e3 * bestWorker / files);
  std::printf("ratio worker / job alone: %.3f\n", bestWorker / bestJob);
  return 0;
}
