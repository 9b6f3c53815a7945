/*
 * Passes handler changes and error queries to the machine's trap, and resumes by throwing the
 * target place.
 */
#include "error_course.h"

namespace homeport {

void ErrorCourse::onErrorGoto(Place handler, Here here) {
  machine_.at(here);
  machine_.trap().install(std::move(handler));
}

int ErrorCourse::errorCode(Here here) const {
  machine_.at(here);
  return machine_.trap().code();
}

void ErrorCourse::resumeAt(Place place, Here here) {
  machine_.at(here);
  if (!machine_.trap().handling()) raise(err::kResumeWithoutError);
  // The trap is still in its handling state when this is thrown.
  throw ResumeJump{std::move(place)};
}

}  // namespace homeport
