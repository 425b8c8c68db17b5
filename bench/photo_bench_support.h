// Support of the photo benchmarks that scripts/run.sh runs: test frames in the engines' own colour space,
// the pictures of the run command and a wall-clock timer.
//
// The engines read and write YUV in full-range BT.601 (JPEG's YCbCr: luma and chroma over 0..255).
// OpenCV's YUV 4:2:0 conversions (COLOR_BGR2YUV_I420, COLOR_YUV2BGR_NV12 ...) work in video range
// (luma 16..235), so frames made or read with them would feed the engines shadows and whites they never
// see from a camera; these helpers make and read every frame with COLOR_BGR2YCrCb and its inverse, chroma
// the mean of each 2x2 block (and repeated over the block on the way back).
//
// Pictures: when the environment variable VNR_RUN_PICTURES names a folder (scripts/run.sh sets it to the
// mode's output folder), write_crops() saves a PNG of crops of the same region of several images (input,
// our output, a peer's output) side by side, each under its label; wanted() tells a benchmark whether to
// make the images it would show.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace photo_bench {

// Y plane (w x h bytes) and interleaved chroma plane (w x h / 2 bytes) of a BGR image of even size, both
// tightly packed. vu puts V (Cr) first, as NV21 does; else U (Cb) first, as NV12 does.
inline void bgr_to_semiplanar(const cv::Mat& bgr, bool vu, uint8_t* y, uint8_t* uv) {
  const int w = bgr.cols, h = bgr.rows;
  cv::Mat ycrcb;
  cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
  std::vector<cv::Mat> ch;
  cv::split(ycrcb, ch);
  for (int r = 0; r < h; ++r) std::memcpy(y + size_t(r) * w, ch[0].ptr(r), size_t(w));
  cv::Mat cr, cb;  // the mean of each 2x2 block
  cv::resize(ch[1], cr, cv::Size(w / 2, h / 2), 0, 0, cv::INTER_AREA);
  cv::resize(ch[2], cb, cv::Size(w / 2, h / 2), 0, 0, cv::INTER_AREA);
  for (int r = 0; r < h / 2; ++r)
    for (int x = 0; x < w / 2; ++x) {
      uint8_t* p = uv + size_t(r) * w + 2 * x;
      p[vu ? 0 : 1] = cr.at<uint8_t>(r, x);
      p[vu ? 1 : 0] = cb.at<uint8_t>(r, x);
    }
}

// The BGR image of a tightly packed semi-planar frame (the inverse of bgr_to_semiplanar).
inline cv::Mat semiplanar_to_bgr(const uint8_t* y, const uint8_t* uv, int w, int h, bool vu) {
  cv::Mat ycrcb(h, w, CV_8UC3);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = uv + size_t(r / 2) * w + (x & ~1);
      ycrcb.at<cv::Vec3b>(r, x) = cv::Vec3b(y[size_t(r) * w + x], c[vu ? 0 : 1], c[vu ? 1 : 0]);
    }
  cv::Mat bgr;
  cv::cvtColor(ycrcb, bgr, cv::COLOR_YCrCb2BGR);
  return bgr;
}

// Wall-clock seconds of one call of f.
inline double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The folder for pictures, or an empty string when none was asked for.
inline std::string picture_dir() {
  const char* d = std::getenv("VNR_RUN_PICTURES");
  return d != nullptr ? std::string(d) : std::string();
}

// The pictures written in this run: Google Benchmark may call a benchmark function more than once.
inline std::set<std::string>& written() {
  static std::set<std::string> files;
  return files;
}

// Whether pictures are asked for and `file` was not written yet (so the images it shows are worth making).
inline bool wanted(const std::string& file) {
  return !picture_dir().empty() && written().count(file) == 0;
}

// Saves <VNR_RUN_PICTURES>/<file> (a PNG): the region `crop` of each image, enlarged `zoom` times
// (nearest pixel, so the pixels stay visible), side by side, each under its label. The images are BGR or
// grey, all of one size. Prints the file's path; does nothing unless wanted(file).
inline void write_crops(const std::string& file, cv::Rect crop,
                        const std::vector<std::pair<std::string, cv::Mat>>& panels, int zoom = 1) {
  if (!wanted(file) || panels.empty()) return;
  written().insert(file);
  const std::string dir = picture_dir();
  constexpr int kLabel = 26, kGap = 6;
  crop &= cv::Rect(0, 0, panels[0].second.cols, panels[0].second.rows);
  const int pw = crop.width * zoom, ph = crop.height * zoom, n = int(panels.size());
  cv::Mat sheet(kLabel + ph, n * pw + (n - 1) * kGap, CV_8UC3, cv::Scalar(40, 40, 40));
  for (int i = 0; i < n; ++i) {
    cv::Mat part = panels[size_t(i)].second(crop), bgr, big;
    if (part.channels() == 1)
      cv::cvtColor(part, bgr, cv::COLOR_GRAY2BGR);
    else
      bgr = part;
    cv::resize(bgr, big, cv::Size(pw, ph), 0, 0, cv::INTER_NEAREST);
    const int x = i * (pw + kGap);
    big.copyTo(sheet(cv::Rect(x, kLabel, pw, ph)));
    cv::putText(sheet, panels[size_t(i)].first, cv::Point(x + 4, kLabel - 8), cv::FONT_HERSHEY_SIMPLEX, 0.5,
                cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
  }
  const std::string path = dir + "/" + file;
  if (cv::imwrite(path, sheet))
    std::printf("picture: %s\n", path.c_str());
  else
    std::printf("picture: could not write %s\n", path.c_str());
}

}  // namespace photo_bench
