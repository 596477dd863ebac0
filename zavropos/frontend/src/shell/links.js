// Addresses the pages open in the browser: the maker's user agreement and privacy policy, shown
// under the login's agreement box. Settings of the build, kept here in one place.
export const USER_AGREEMENT_URL = 'https://www.zavropos.com/agreement/user.html';
export const PRIVACY_POLICY_URL = 'https://www.zavropos.com/agreement/privacy.html';
