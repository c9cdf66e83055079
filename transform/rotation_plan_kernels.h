// The arithmetic of rotation by any angle, apart from pixels: the angle brought into range, the
// quarter turn that leaves at most 45 degrees, and the three shears that turn the rest.
//
// Geometry, in stored coordinates: the column index grows to the right, the stored row index
// upward, and a positive angle turns the content counter-clockwise. The shear stage turns a
// picture W x H by -theta with three passes:
//   1. rows of Q (W x H) into U (W1 x H): row i shifted by (k + 0.5) * T, T = tan(theta / 2),
//      with k = i, or i - H when T < 0, so that no offset is negative;
//   2. columns of U into V (W1 x H2): column j shifted by s0 - j * S, S = sin(theta);
//   3. rows of V into the result (W3 x H2): row i shifted by s0 + i * T.
// In passes 2 and 3 the shift is carried from line to line by one subtraction or addition, not
// computed afresh, and each line's shift s splits into the whole offset floor(s) and the fraction
// s - floor(s).
#ifndef KPX_TRANSFORM_ROTATION_PLAN_KERNELS_H
#define KPX_TRANSFORM_ROTATION_PLAN_KERNELS_H

#include <math.h>
#include <stdint.h>

// The angle in degrees brought into [0, 360) by the floating-point remainder, so that any finite
// angle takes the same short time. A negative remainder of tiny magnitude comes out as exactly
// 360; a remainder of -0 stays -0. The angle must be finite.
double NormaliseAngle(double degrees);

enum class QuarterTurn { None, Rotate90, Rotate180, Rotate270 };

// For a normalised angle: the quarter turn (ranges open below, closed above: (45, 135] a quarter
// turn, (135, 225] a half turn, (225, 315] three quarters, anything else none) and the residual
// angle that the shears turn. Without a quarter turn the residual is the angle itself, up to 360.
QuarterTurn ChooseQuarterTurn(double angle, double* residual);

struct ShearPlan {
  int32_t width, height;  // W x H: the picture the shears turn
  double sine;            // S = sin(theta)
  double tangent;         // T = tan(theta / 2)
  double cosine;          // K = cos(theta)
  int32_t uWidth;         // W1 = W + trunc(abs(T) * H)
  int32_t vHeight;        // H2 = trunc(W * abs(S) + H * K) + 1
  int32_t resultWidth;    // W3 = trunc(W * K + H * abs(S)) + 1
};

// False when theta is not finite, the picture is empty, or a size would not be a positive 32-bit
// integer; nothing is to be made then.
bool PlanShears(int32_t width, int32_t height, double theta, ShearPlan* plan);
// The same for a picture 0 wide or with no rows as well: its shears still make a picture of the
// background, at least 1 x 1 (an empty line is filled, and its trailing edge written).
bool PlanShearsOfAnyPicture(int32_t width, int32_t height, double theta, ShearPlan* plan);

// The shift of every line of each pass, in order: visit(line, offset, fraction).
template <typename Visit>
void ForEachFirstShearShift(const ShearPlan& plan, Visit visit) {
  for (int32_t i = 0; i < plan.height; ++i) {
    const int32_t k = plan.tangent >= 0 ? i : i - plan.height;
    const double s = (k + 0.5) * plan.tangent;
    const double whole = floor(s);
    visit(i, static_cast<int32_t>(whole), s - whole);
  }
}

template <typename Visit>
void ForEachSecondShearShift(const ShearPlan& plan, Visit visit) {
  double s = plan.sine > 0 ? (plan.width - 1) * plan.sine : (plan.width - plan.uWidth) * -plan.sine;
  for (int32_t j = 0; j < plan.uWidth; ++j) {
    const double whole = floor(s);
    visit(j, static_cast<int32_t>(whole), s - whole);
    s = s - plan.sine;
  }
}

template <typename Visit>
void ForEachThirdShearShift(const ShearPlan& plan, Visit visit) {
  double s = plan.sine >= 0 ? (plan.width - 1) * plan.sine * -plan.tangent
                            : ((plan.width - 1) * -plan.sine + (1 - plan.vHeight)) * plan.tangent;
  for (int32_t i = 0; i < plan.vHeight; ++i) {
    const double whole = floor(s);
    visit(i, static_cast<int32_t>(whole), s - whole);
    s = s + plan.tangent;
  }
}

#endif
