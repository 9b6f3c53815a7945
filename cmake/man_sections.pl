#!/usr/bin/perl
# man_sections.pl PAGE — the closing parts of a program's --help (its game-port wiring,
# its keys, its exit statuses) as sections of their own in the man page help2man made
# from it, rather than sub-sections of OPTIONS, each a table whose tags are as wide as
# its longest, so that every row keeps its tag and its text on one line. A part of the
# help this script does not know stops the build, so that nothing is dropped unseen.
use strict;
use warnings;

my ($page) = @ARGV;
die "usage: man_sections.pl PAGE\n" unless defined $page;
open my $in, '<', $page or die "$page: $!\n";
my $text = do { local $/; <$in> };
close $in;

# Each part of the help by the first words of its heading: its section, the sentence
# that opens it, and whether its rows stand without a blank line between them.
my @known = (
  [ 'Game-port wiring', 'WIRING',
    'What the sensors and buttons of the game port are to the program; the window\'s '
      . 'tool panel, a gamepad, the console, a script\'s axis and button lines and the '
      . 'MQTT topics all set them:', 1 ],
  [ 'Keys', 'KEYS',
    'The program\'s keys, in the window and in the terminal alike (the window keeps a '
      . 'few more for itself: see WINDOW):', 0 ],
  [ 'Exit status', '"EXIT STATUS"', '', 1 ],
);

# The width a tag takes on the page: its text without roff's font changes and escapes.
sub shown_length {
  my ($tag) = @_;
  $tag =~ s/\\f[BIRP]//g;
  $tag =~ s/\\(.)/$1/g;
  return length $tag;
}

sub sections {
  my ($block) = @_;
  my $out = '';
  my @parts = split /^\.SS "(.*)"\n/m, $block;
  shift @parts;    # nothing stands before the first heading
  while (my ($heading, $body) = splice @parts, 0, 2) {
    my ($part) = grep { index($heading, $_->[0]) == 0 } @known;
    die "$page: the help's part \"$heading\" has no section here: add it to cmake/man_sections.pl\n"
      unless $part;
    my (undef, $name, $opening, $tight) = @$part;
    $out .= ".SH $name\n";
    my @rows = grep { /\S/ } split /^\.TP\n/m, $body;
    # A part with nothing to tabulate says so by itself.
    $out .= ".PP\n$opening\n" if $opening && grep { !/^\.IP\n/ } @rows;
    my $width = 0;
    for my $row (@rows) {
      next if $row =~ /^\.IP\n/;
      my ($tag) = split /\n/, $row;
      my $shown = shown_length($tag);
      $width = $shown if $shown > $width;
    }
    $out .= ".PD 0\n" if $tight;
    my $first = 1;
    for my $row (@rows) {
      if ($row =~ s/^\.IP\n//) {
        $out .= ".PP\n$row";
        next;
      }
      $out .= $first ? '.TP ' . ($width + 2) . "\n" : ".TP\n";
      $out .= $row;
      $first = 0;
    }
    $out .= ".PD\n" if $tight;
  }
  return $out;
}

# The parts follow the options, up to the page's next section.
$text =~ s/^(\.SH OPTIONS\n.*?)^(\.SS .*?)(?=^\.SH )/$1 . sections($2)/mse
  or die "$page: no part of the help after its options\n";

open my $out, '>', $page or die "$page: $!\n";
print $out $text;
close $out or die "$page: $!\n";
