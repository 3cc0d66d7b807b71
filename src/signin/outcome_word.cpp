#include "signin/outcome_word.h"

namespace signin {

std::string_view outcome_word(Outcome outcome) {
  switch (outcome) {
    case Outcome::NotOwnPage: return "no";
    case Outcome::Worker: return "worker";
    case Outcome::BadToken: return "bad-token";
    case Outcome::BadTicket: return "bad-ticket";
    case Outcome::Busy: return "busy";
    case Outcome::Refused: return "refused";
    case Outcome::Unavailable: return "unavailable";
    case Outcome::BadReply: return "bad-reply";
    case Outcome::NoVault: return "no-vault";
  }
  return "worker";
}

Outcome outcome_of(SigninNetError error) {
  switch (error) {
    case SigninNetError::Rejected: return Outcome::Refused;
    case SigninNetError::Unreachable: return Outcome::Unavailable;
    case SigninNetError::BadReply: return Outcome::BadReply;
  }
  return Outcome::Unavailable;
}

}  // namespace signin
