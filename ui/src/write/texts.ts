// The Write tab's messages and questions.
export const texts = {
  imported: 'Configuration imported. Check the preview before sending.',
  importFailed: 'Could not import that file: ',
  resetQuestion: 'Clear the form and start again?',
  sending: 'Sending configuration…',
  readingPorts: 'Reading ports…',
  noPorts: "The switch didn't list any ports.",
  replacePortsQuestion: "Replace the port rows below with each port's current settings from the switch?",
  portsLoaded:
    "Loaded each port's description, VLAN and profile from the switch. Profiles are named after their VLAN; rename them if you like.",
  poolHint:
    'Each pool needs a VLAN above with an IP address in the same subnet. Leave the first and last address blank to hand out the whole subnet.',
  accessNote:
    'Ticked turns the service on, unticked turns it off. These commands are sent last, so the rest of the changes go through first.',
};
