// Drives the two host facades of include/zv_process.h on small made-up 4:2:0 semi-planar frames and writes
// what they give back one after another:
//   - ZvVideoProcess with each of its engines (denoiser, stabiliser, ZvStab, WDR) over one short shaky,
//     grainy clip, every frame as the facade hands it back;
//   - ZvPhotoProcess with each of its engines (night portrait, HDR, photo stabiliser, noise reduction,
//     super-resolution, zoom, fast zoom, multi-frame noise reduction) at its default settings, the photo
//     of each shot.
// The frames come from a fixed random sequence, so the output is the same bytes on every target.
//
// The facades log every step on the standard error; those lines are dropped unless --verbose is given
// (the tool's own messages still go there).
//
// Usage: facades_run [--size WxH] [--verbose] --output FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zv_process.h"

namespace {

FILE* messages = stderr;  // the tool's own messages

uint32_t rng = 2463534242u;
uint32_t next_random() {
  rng ^= rng << 13;
  rng ^= rng >> 17;
  rng ^= rng << 5;
  return rng;
}

struct Frame {
  int w, h;
  std::vector<uint8_t> y, uv;
  Frame(int width, int height)
      : w(width), h(height), y(size_t(width) * height), uv(size_t(width) * height / 2) {}
};

// A scene of soft blobs and edges seen shifted by (dx, dy), scaled in brightness by gain (in 1/256) and
// with grain of the given amplitude.
Frame make_frame(int w, int h, int dx, int dy, int gain, int grain) {
  Frame f(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = x + dx, sy = y + dy;
      int v = 60 + ((sx / 12 + sy / 8) & 1) * 90 + ((sx * sx + sy * 3) % 97) / 3;
      v = v * gain / 256;
      if (grain > 0) v += int(next_random() % uint32_t(2 * grain + 1)) - grain;
      f.y[size_t(y) * w + x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      const int l = f.y[size_t(2 * y) * w + 2 * x];
      f.uv[size_t(y) * w + 2 * x] = uint8_t(128 + (l - 128) / 5);
      f.uv[size_t(y) * w + 2 * x + 1] = uint8_t(128 - (l - 128) / 7);
    }
  return f;
}

bool write(FILE* out, const Frame& f) {
  return fwrite(f.y.data(), 1, f.y.size(), out) == f.y.size() &&
         fwrite(f.uv.data(), 1, f.uv.size(), out) == f.uv.size();
}

// One clip through the video facade with the given engine; every frame handed back is written.
bool video(FILE* out, enumVideoType type, int w, int h) {
  ZvVideoProcess p;
  if (p.setProcessType(type, nullptr, nullptr) != 1) {
    fprintf(messages, "facades_run: video type %d was not selected\n", int(type));
    return false;
  }
  enum { kFrames = 6 };
  static const int kShake[kFrames][2] = {{0, 0}, {2, -1}, {-1, 2}, {3, 1}, {0, -2}, {-2, 0}};
  for (int i = 0; i < kFrames; ++i) {
    Frame f = make_frame(w, h, kShake[i][0], kShake[i][1], 256, 8);
    if (p.doProcess(f.y.data(), f.uv.data(), w, h, nullptr) < 0) {
      fprintf(messages, "facades_run: video type %d failed on frame %d\n", int(type), i);
      return false;
    }
    if (!write(out, f)) return false;
  }
  return p.finishProcess() >= 0;
}

// One shot through the photo facade with the given engine: its frames, then the photo, written.
bool photo(FILE* out, enumPhotoType type, int w, int h) {
  ZvPhotoProcess p;
  if (p.setProcessType(type) != 0) {
    fprintf(messages, "facades_run: photo type %d was not selected\n", int(type));
    return false;
  }
  struct Shot {
    int frames;
    int outScale;  // the photo's size in frames' sizes
  };
  static const Shot kShots[] = {{2, 1}, {3, 1}, {3, 1}, {1, 1}, {4, 2}, {0, 1}, {1, 2}, {4, 1}};
  const Shot shot = kShots[type];
  static const int kGain[4] = {256, 150, 400, 256};
  for (int i = 0; i < shot.frames; ++i) {
    const bool exposures = type == ZV_PHOTO_NIGHT_PORTRAIT || type == ZV_PHOTO_HDR;
    Frame f = make_frame(w, h, i % 2, i / 2, exposures ? kGain[i] : 256, exposures ? 2 : 8);
    int fw = w, fh = h;
    if (p.addYuvBuf(f.y.data(), f.uv.data(), fw, fh) < 0) {
      fprintf(messages, "facades_run: photo type %d refused frame %d\n", int(type), i);
      return false;
    }
  }
  // The zoom works on the frame in the output planes; every other engine writes over them.
  Frame o = type == ZV_PHOTO_SUPER_ZOOM ? make_frame(w, h, 0, 0, 256, 4)
                                        : Frame(w * shot.outScale, h * shot.outScale);
  if (type == ZV_PHOTO_SUPER_ZOOM && p.setParam("zoom_ratio", "2") < 0) return false;
  int fw = w, fh = h;
  if (p.doProcess(o.y.data(), o.uv.data(), fw, fh) != 0) {
    fprintf(messages, "facades_run: photo type %d failed\n", int(type));
    return false;
  }
  return write(out, o);
}

}  // namespace

int main(int argc, char** argv) {
  int w = 320, h = 240;
  const char* output_path = nullptr;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &w, &h) != 2) w = h = 0;
    } else if (strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else if (strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
      output_path = argv[++i];
    } else {
      output_path = nullptr;
      break;
    }
  }
  if (output_path == nullptr || w < 64 || h < 64 || (w & 3) || (h & 3) || w > 2048 || h > 2048) {
    fprintf(stderr, "usage: %s [--size WxH (multiples of 4, 64 to 2048)] [--verbose] --output FILE\n",
            argv[0]);
    return 2;
  }
  if (!verbose) {
    // The tool's messages keep the standard error; the library's log lines go to /dev/null.
    const int kept = dup(2), null = open("/dev/null", O_WRONLY);
    FILE* kept_file = kept >= 0 ? fdopen(kept, "w") : nullptr;
    if (kept_file != nullptr && null >= 0 && dup2(null, 2) >= 0) {
      setvbuf(kept_file, nullptr, _IONBF, 0);
      messages = kept_file;
    }
    if (null >= 0) close(null);
  }
  FILE* out = fopen(output_path, "wb");
  if (out == nullptr) {
    perror(output_path);
    return 2;
  }
  bool ok = true;
  for (int t = ZV_VIDEO_DENOISER; ok && t <= ZV_VIDEO_WDR; ++t) ok = video(out, enumVideoType(t), w, h);
  for (int t = ZV_PHOTO_NIGHT_PORTRAIT; ok && t <= ZV_PHOTO_HUSHWELL; ++t)
    ok = photo(out, enumPhotoType(t), w, h);
  if (fclose(out) != 0) ok = false;
  if (!ok) return 2;
  printf("video facade (4 engines) and photo facade (8 engines) results of %dx%d 4:2:0: %s\n", w, h,
         output_path);
  return 0;
}
