#pragma once
// Everything of the math library in one include.
#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/mathf.h"
#include "platform/math/quat.h"
#include "platform/math/rect.h"
#include "platform/math/vec.h"
