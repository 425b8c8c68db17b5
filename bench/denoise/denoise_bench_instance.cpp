// One instance's side of the denoise benchmark (built once per instance it names).
#include "denoise_bench_instance.h"

#include <vector>

#include "denoise/denoise.h"
#include "runtime/environment.h"

namespace vnr::VNR_INSTANCE {
namespace {

// Runs one noise reduction over a caller's frame, in place, for whichever instance the build
// selects through its VNR_INSTANCE_ macro. Each entry point sizes a Heap for the engine,
// constructs the engine's objects on that Heap's Environment, wraps the two planes with nv21 and
// passes that Image as both source and destination. Engine objects are destructed by hand before
// the Heap leaves scope, since its destructor takes down the Environment and the buffer beneath it
// is freed after that.
struct Heap {
  std::vector<uint8_t> buffer;
  Environment env{};
  explicit Heap(size_t bytes) : buffer(bytes) {
    construct_Environment(&env, buffer.data(), int32_t(buffer.size()));
  }
  ~Heap() { destruct_Environment(&env); }
};

Image nv21(Environment* env, uint8_t* y, uint8_t* vu, int w, int h) {
  Image im;
  construct_Image(&im, env);
  // Both pitches are w bytes because a chroma row holds w / 2 two-byte pairs: at w = 4000, 2000
  // pairs fill 4000 bytes.
  ImageSemiplanarPlanes planes{{y, vu}, {w, w}};
  Image_initWithPitch(&im, w, h, &planes, 28);
  return im;
}

}  // namespace
}  // namespace vnr::VNR_INSTANCE

namespace denoise_bench {

#if defined(VNR_INSTANCE_nightportrait)
void nightportrait_reduce(uint8_t* y, uint8_t* vu, int w, int h, int lumaLevel, int chromaLevel) {
  using namespace vnr::nightportrait;
  Heap heap(size_t(DeNoise_getBufferSize()) + (1u << 20));
  DeNoise d;
  construct_DeNoise(&d, &heap.env);
  d.lumaLevel = lumaLevel;
  d.chromaLevel = chromaLevel;
  Image im = nv21(&heap.env, y, vu, w, h);
  DeNoise_reduceNoise(&d, &im, &im);
  destruct_DeNoise(&d);
}
#endif

#if defined(VNR_INSTANCE_hsw)
void hsw_reduce(uint8_t* y, uint8_t* vu, int w, int h) {
  using namespace vnr::hsw;
  Heap heap(size_t(Denoiser_getBufferSize(w, h)) + (1u << 16));
  Denoiser d;
  construct_Denoiser(&d, &heap.env);
  d.lumaLevel = 2;
  d.chromaLevel = 1;
  d.spikeRemoval = 1;
  Image im = nv21(&heap.env, y, vu, w, h);
  Denoiser_reduceNoise(&d, &im, &im);
  destruct_Denoiser(&d);
}
#endif

#if defined(VNR_INSTANCE_szo)
void szo_reduce(uint8_t* y, uint8_t* vu, int w, int h, int workers) {
  using namespace vnr::szo;
  Heap heap(size_t(Denoiser_getBufferSize(w, h)) + size_t(NRBlockFilter_getBufferSize()) +
            size_t(ParallelExecutor_getBufferSize(16, 16, 64, 16)) + (1u << 20));
  ParallelExecutor ex;
  construct_ParallelExecutor(&ex, &heap.env);
  ex.settings.requestedWorkers = workers;
  ParallelExecutor_init(&ex, 16, 16);
  Denoiser d;
  construct_Denoiser(&d, &heap.env);
  Denoiser_setParallelExecutor(&d, &ex);
  Image im = nv21(&heap.env, y, vu, w, h);
  Denoiser_reduceNoise(&d, &im, &im);
  // The denoiser was given &ex, so it goes first, while the executor still exists.
  destruct_Denoiser(&d);
  destruct_ParallelExecutor(&ex);
}
#endif

}  // namespace denoise_bench
