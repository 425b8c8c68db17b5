// Gaussian elimination without row exchanges in the software double arithmetic, shared by the
// pairwise fitters and the rolling-shutter fitter. Internal to the motion layer.
//
// The fitters' results are fixed bit for bit by the order of the operations, so the loops below keep
// exactly one order: rows eliminated top to bottom, each right-hand side updated after its row, then
// back substitution from the last unknown up.
#pragma once

#include <cstdint>

#include "runtime/double.h"
#include "runtime/numconv.h"

namespace vnr::VNR_INSTANCE::lsm {

constexpr int kMaxUnknowns = 4;

struct System {
  int n;                                 // unknowns, at most kMaxUnknowns
  int rhs_count;                         // right-hand sides, 1 or 2
  Double A[kMaxUnknowns][kMaxUnknowns];  // the matrix, row by row
  Double r[2][kMaxUnknowns];             // the right-hand sides
  Double u[2][kMaxUnknowns];             // the solutions, valid after a successful solve
};

// A system of N unknowns with the matrix A and one right-hand side r0, or two when r1 is given.
template <int N>
System make_system(const Double (&A)[N][N], const Double (&r0)[N], const Double (*r1)[N] = nullptr) {
  static_assert(N <= kMaxUnknowns);
  System s{};
  s.n = N;
  s.rhs_count = r1 != nullptr ? 2 : 1;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) s.A[i][j] = A[i][j];
    s.r[0][i] = r0[i];
    if (r1 != nullptr) s.r[1][i] = (*r1)[i];
  }
  return s;
}

// Solves the system in place. accept(pivot) decides whether a pivot may be divided by; a rejected pivot,
// in the elimination or in the back substitution, ends the solve with false.
template <typename AcceptPivot>
bool solve(System& s, AcceptPivot accept) {
  const int n = s.n;
  for (int k = 0; k < n; ++k) {
    if (!accept(s.A[k][k])) return false;
    if (k == n - 1) break;
    for (int i = k + 1; i < n; ++i) {
      const Double f = Double_div(s.A[i][k], s.A[k][k]);
      s.A[i][k] = Int32ToDouble(0);
      for (int j = k + 1; j < n; ++j) s.A[i][j] = Double_sub(s.A[i][j], Double_mul(s.A[k][j], f));
      for (int h = 0; h < s.rhs_count; ++h) s.r[h][i] = Double_sub(s.r[h][i], Double_mul(s.r[h][k], f));
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    if (!accept(s.A[i][i])) return false;
    for (int h = 0; h < s.rhs_count; ++h) {
      s.u[h][i] = Double_div(s.r[h][i], s.A[i][i]);
      for (int j = i - 1; j >= 0; --j) s.r[h][j] = Double_sub(s.r[h][j], Double_mul(s.A[j][i], s.u[h][i]));
    }
  }
  return true;
}

}  // namespace vnr::VNR_INSTANCE::lsm
