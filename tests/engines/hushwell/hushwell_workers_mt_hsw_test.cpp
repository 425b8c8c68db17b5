// The multi-frame noise reduction's worker threads (also run under ThreadSanitizer): two engines driven
// side by side from two host threads, one with more workers than start begins with (they start with the
// next task) and one through startEx (no further workers), give the bytes of a run on one worker.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engines/hushwell/hushwell.h"
#include "velnor_hushwell.h"

namespace vnr::VNR_INSTANCE {
namespace {

constexpr int32_t kW = 128, kH = 96, kN = 3;

struct Planes {
  std::vector<uint8_t> y, c;
  velnor_ImageData d{};
  velnor_ImageDataEx ex{};
  Planes() : y(size_t(kW) * kH), c(size_t(kW) * (kH / 2)) {
    d.width = kW, d.height = kH;
    d.planes.semiplanar.y = y.data();
    d.planes.semiplanar.uv = c.data();
    ex.data = d;
    ex.pitch[0] = ex.pitch[1] = kW;
  }
};

std::vector<uint8_t> run(const std::vector<Planes>& frames, int32_t threads, bool ex) {
  const int32_t size = velnor_Hushwell_getBufferSize(kW, kH, kN, "YUV420_SEMIPLANAR");
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(size)]);
  velnor_Hushwell h{};
  Planes out;
  EXPECT_EQ(velnor_Hushwell_initialize(&h, buf.get(), size, kW, kH, kN, "YUV420_SEMIPLANAR", threads),
            VNR_OK);
  // A gain off 100 makes the enhancement map tones rather than copy (its copy at neutral settings has
  // its own two-worker test with the photo stabiliser's enhancement).
  EXPECT_EQ(velnor_Hushwell_setGain(&h, 110), VNR_OK);
  if (ex) {
    EXPECT_EQ(velnor_Hushwell_startEx(&h, &out.ex), VNR_OK);
    auto* c = static_cast<HushwellContext*>(h.context);
    EXPECT_EQ(c->executor.settings.requestedWorkers, c->executor.threadsStarted);
    std::vector<velnor_ImageDataEx> d;
    for (const Planes& f : frames) d.push_back(f.ex);
    EXPECT_EQ(velnor_Hushwell_processEx(&h, d.data()), VNR_OK);
  } else {
    EXPECT_EQ(velnor_Hushwell_start(&h, &out.d), VNR_OK);
    std::vector<velnor_ImageData> d;
    for (const Planes& f : frames) d.push_back(f.d);
    EXPECT_EQ(velnor_Hushwell_process(&h, d.data()), VNR_OK);
  }
  EXPECT_EQ(velnor_Hushwell_finalize(&h), VNR_OK);
  std::vector<uint8_t> r = out.y;
  r.insert(r.end(), out.c.begin(), out.c.end());
  return r;
}

TEST(HushwellWorkers, ParallelEnginesGiveTheBytesOfOneWorker) {
  std::vector<Planes> frames(kN);
  for (int32_t i = 0; i < kN; ++i) {
    uint32_t s = 77u + uint32_t(i);
    for (int32_t r = 0; r < kH; ++r)
      for (int32_t x = 0; x < kW; ++x) {
        s = s * 1664525u + 1013904223u;
        const int32_t v = ((x + 4 * i) / 8 + r / 8) % 2 ? 170 : 80;
        frames[size_t(i)].y[size_t(r) * kW + x] = uint8_t(v + int32_t(s >> 28) - 8);
      }
    std::memset(frames[size_t(i)].c.data(), 128, frames[size_t(i)].c.size());
  }
  const std::vector<uint8_t> ref = run(frames, 1, false);
  std::vector<uint8_t> a, b;
  std::thread ta([&] { a = run(frames, 16, false); });
  std::thread tb([&] { b = run(frames, 3, true); });
  ta.join();
  tb.join();
  EXPECT_EQ(a, ref);
  EXPECT_EQ(b, ref);
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE
