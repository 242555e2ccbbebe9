// A file that the page refuses, with the line that says why: the Worker
// throws it where it finds the fault and hands its line to the page.
export class Refusal extends Error {}
