// The number texts computed the slow, exact way: the reference that the fast formatters of numtext must match.
#pragma once

#include <string>

namespace textui {

// The fixed and floating forms of fixed_text and float_text (textui/numtext.h), each from the whole decimal
// expansion of the binary value, rounded as those are. They share nothing with the fast formatters but the
// texts they must give, so a test or a check can hold the two against each other.
std::string fixed_text_exact(long double v, int width, int decimals);
std::string float_text_exact(long double v, int width);

}  // namespace textui
